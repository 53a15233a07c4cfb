#pragma once

// Where the stand-in file manager learns who holds the input focus. The
// program reads the X input focus (through xcb, in a source file of its own
// that includes no rt header); the in-process model uses FakeFocus, which a
// test sets by hand. This header includes nothing of rt on purpose.

namespace standin {

enum class FocusHolder {
    Nobody,       // no window of any program holds the focus
    FileManager,  // one of the stand-in's own windows is active
    OtherProgram, // a window of another program holds the focus
};

class FocusSource {
public:
    virtual ~FocusSource() = default;
    virtual FocusHolder CurrentHolder() const = 0;
};

// A focus set by hand. Starts with nobody holding the focus.
class FakeFocus final : public FocusSource {
public:
    FocusHolder CurrentHolder() const override { return m_holder; }
    void SetHolder(FocusHolder holder) { m_holder = holder; }

private:
    FocusHolder m_holder = FocusHolder::Nobody;
};

} // namespace standin
