/*
 * Serves clipboard text from the desktop's clipboard through Qt, unless a test has installed
 * another Clipboard, which CurrentClipboard then returns instead.
 */
#include "rt/io/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace rt {
namespace {

class SystemClipboard final : public Clipboard {
public:
    std::string Text() const override
    {
        // Without a running QGuiApplication there is no desktop clipboard, so Text gives "" and
        // SetText does nothing.
        if (!qGuiApp)
            return {};
        return QGuiApplication::clipboard()->text().toStdString();
    }
    void SetText(const std::string& text) override
    {
        if (qGuiApp)
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
};

Clipboard* g_clipboard = nullptr;

} // namespace

Clipboard& CurrentClipboard()
{
    static SystemClipboard system;
    return g_clipboard ? *g_clipboard : system;
}

void SetClipboard(Clipboard* clipboard)
{
    g_clipboard = clipboard;
}

} // namespace rt
