#pragma once

#include <optional>

namespace rt {

// A state of the modifier keys, with the framework's names: Command is Ctrl,
// Option is Alt, Control is Meta (see docs/platform.md).
struct KeyState {
    bool Command = false;
    bool Shift = false;
    bool Option = false;
    bool Control = false;

    friend bool operator==(const KeyState&, const KeyState&) = default;
};

// The framework's keyboard state, read when asked: inside a mouse event the
// keys that event carried, otherwise the keys down now. A floating window gets
// no key events, so nothing here depends on keyboard focus.
namespace Keyboard {

bool CommandKey();
bool ShiftKey();
bool OptionKey();
bool ControlKey();

// For tests: the state every read answers until Inject(std::nullopt).
void Inject(std::optional<KeyState> state);

} // namespace Keyboard

// True while a MouseDown handler runs for a contextual click (the right button).
bool IsContextualClick();

} // namespace rt
