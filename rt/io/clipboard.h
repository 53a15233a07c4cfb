#pragma once

#include <string>

namespace rt {

// The system clipboard's text, behind an interface that tests replace.
// The real one is the desktop's clipboard through Qt; under X11 its text
// lasts only while the program that set it runs, unless a clipboard manager
// takes it over.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text; "" when it holds none.
    virtual std::string Text() const = 0;
    // Replaces the clipboard's contents with `text` (UTF-8).
    virtual void SetText(const std::string& text) = 0;
};

// A clipboard held in memory, for tests.
class FakeClipboard final : public Clipboard {
public:
    std::string Text() const override { return m_text; }
    void SetText(const std::string& text) override { m_text = text; }

private:
    std::string m_text;
};

// The clipboard in force: the system's until a test installs another.
Clipboard& CurrentClipboard();
// Installs `clipboard` (not owned; nullptr restores the system's).
void SetClipboard(Clipboard* clipboard);

} // namespace rt
