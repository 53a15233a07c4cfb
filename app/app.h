#pragma once

// Tovarin's application object: the framework's application with the shared
// fields of AppFields. One exists while the program runs; it installs its
// fields as the ones AppData answers and links them to the preference store.
// Its events and methods come with the start-up and tracking code.

#include "app/appfields.h"
#include "rt/core/application.h"

namespace tovarin {

class App : public rt::Application, public AppFields {
public:
    App(int& argc, char** argv);
    ~App() override;
};

} // namespace tovarin
