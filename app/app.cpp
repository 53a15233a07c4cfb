/*
 * Makes this object's fields the ones AppData answers while it lives, and links them to the
 * settings.
 */
#include "app/app.h"

namespace tovarin {

App::App(int& argc, char** argv) : rt::Application(argc, argv)
{
    SetAppData(this);
    LinkAppFieldsToSettings();
}

App::~App()
{
    // Cleared so that AppData never answers the fields of a destroyed application.
    SetAppData(nullptr);
}

} // namespace tovarin
