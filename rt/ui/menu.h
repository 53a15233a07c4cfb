#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rt {

// A menu entry of the framework: a text, an optional name (its identifier in a
// menu bar), a keyboard shortcut ("Cmd+Q"), a check mark, and the items below
// it (a menu or a submenu). The text "-" makes a separator line. An item owns
// the items appended to it. Menus are built anew by the programs (the
// contextual menus) or once (the menu bar).
class MenuItem {
public:
    explicit MenuItem(std::string text = {}, std::string name = {});
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& Text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& KeyboardShortcut() const { return m_shortcut; }
    void SetKeyboardShortcut(std::string shortcut) { m_shortcut = std::move(shortcut); }
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool AutoEnable() const { return m_autoEnable; }
    void SetAutoEnable(bool autoEnable) { m_autoEnable = autoEnable; }
    bool IsSeparator() const { return m_text == "-"; }

    // Appends an item below this one and answers it.
    MenuItem& Append(std::unique_ptr<MenuItem> item);
    MenuItem& Append(std::string text);
    int Count() const { return static_cast<int>(m_items.size()); }
    // The item at `index` (0 first); OutOfBoundsException outside.
    MenuItem& Item(int index) const;
    // The first item below this one, at any depth, with that name; nullptr if none.
    MenuItem* Child(const std::string& name) const;
    MenuItem* Parent() const { return m_parent; }

    // Raised when the item is chosen from a menu bar. Answers whether it was
    // handled; the default does nothing.
    virtual bool Event_Action() { return false; }

private:
    std::string m_text;
    std::string m_name;
    std::string m_shortcut;
    std::vector<std::unique_ptr<MenuItem>> m_items;
    MenuItem* m_parent = nullptr;
    bool m_checked = false;
    bool m_enabled = true;
    bool m_autoEnable = true;
};

// The framework's quit item: choosing it quits the application (App.Quit).
class QuitMenuItem final : public MenuItem {
public:
    using MenuItem::MenuItem;
    bool Event_Action() override;
};

// A menu bar: its items are the menus, theirs the entries. Windows do not draw
// it (see docs/platform.md); its shortcuts work in every window that has it.
class MenuBar : public MenuItem {
public:
    MenuBar() = default;
};

// The menu bar of windows that have none of their own (the application's).
void SetApplicationMenuBar(MenuBar* menuBar);
MenuBar* ApplicationMenuBar();

// Shows a menu and answers the item chosen, or nullptr. The real one opens a
// Qt menu at the screen point and waits until it closes; tests replace it.
// Never called from a cooperative thread.
class MenuPresenter {
public:
    virtual ~MenuPresenter() = default;
    virtual MenuItem* Present(MenuItem& menu, int screenX, int screenY) = 0;
};

// Installs a presenter (not owned; nullptr restores the real one).
void SetMenuPresenter(MenuPresenter* presenter);
MenuPresenter& CurrentMenuPresenter();

} // namespace rt
