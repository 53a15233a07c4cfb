/*
 * Implements the menu tree and the hooks around it. A MenuItem owns its children through
 * unique_ptrs and links each one back to its parent, Child searches that tree depth first, and
 * QuitMenuItem quits the running application. The presenter and the application menu bar are
 * file-level pointers set by the free functions. CurrentMenuPresenter falls back to a Qt presenter
 * that mirrors the tree into a QMenu, runs it in its own loop and maps the chosen QAction back to
 * its MenuItem.
 */
#include "rt/ui/menu.h"

#include <map>

#include <QAction>
#include <QMenu>

#include "rt/core/application.h"
#include "rt/core/exceptions.h"
#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

// Opens a Qt menu at the point and waits in its own loop until it closes.
class QtMenuPresenter final : public MenuPresenter {
public:
    // The map holds only leaf actions, so a separator, a submenu title or a menu closed without a
    // choice (exec answers nullptr) finds no entry and answers nullptr.
    MenuItem* Present(MenuItem& menu, int screenX, int screenY) override
    {
        QMenu qmenu;
        std::map<QAction*, MenuItem*> items;
        fill(qmenu, menu, items);
        QAction* chosen = qmenu.exec(QPoint(screenX, screenY));
        auto it = items.find(chosen);
        return it == items.end() ? nullptr : it->second;
    }

private:
    // The separator test comes first, so an item with text "-" becomes a line even when it has
    // children. An item with children becomes a submenu and can never be chosen itself.
    static void fill(QMenu& qmenu, MenuItem& menu, std::map<QAction*, MenuItem*>& items)
    {
        for (int i = 0; i < menu.Count(); ++i) {
            MenuItem& item = menu.Item(i);
            if (item.IsSeparator()) {
                qmenu.addSeparator();
            } else if (item.Count() > 0) {
                QMenu* sub = qmenu.addMenu(detail::qstr(item.Text()));
                sub->setEnabled(item.Enabled());
                fill(*sub, item, items);
            } else {
                QAction* action = qmenu.addAction(detail::qstr(item.Text()));
                action->setEnabled(item.Enabled());
                // An item is made checkable only while it is checked, so unchecked items show as
                // plain entries.
                action->setCheckable(item.Checked());
                action->setChecked(item.Checked());
                // The keys are actions owned by qmenu, so the map is valid only until Present
                // returns.
                items[action] = &item;
            }
        }
    }
};

MenuPresenter* g_presenter = nullptr;
MenuBar* g_applicationMenuBar = nullptr;

} // namespace

MenuItem::MenuItem(std::string text, std::string name)
    : m_text(std::move(text))
    , m_name(std::move(name))
{
}

MenuItem::~MenuItem() = default;

MenuItem& MenuItem::Append(std::unique_ptr<MenuItem> item)
{
    if (!item)
        throw NilObjectException("MenuItem.Append: nil item");
    item->m_parent = this;
    m_items.push_back(std::move(item));
    // The reference stays valid while this item lives, because the vector holds pointers and
    // growing it moves only those pointers.
    return *m_items.back();
}

MenuItem& MenuItem::Append(std::string text)
{
    return Append(std::make_unique<MenuItem>(std::move(text)));
}

MenuItem& MenuItem::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw OutOfBoundsException("MenuItem.Item(" + std::to_string(index) + ")");
    return *m_items[static_cast<size_t>(index)];
}

MenuItem* MenuItem::Child(const std::string& name) const
{
    for (const auto& item : m_items) {
        if (item->m_name == name)
            return item.get();
        // Each child is checked before its own subtree, so a match deep inside an earlier child
        // beats a later sibling. This item's own name is never compared.
        if (MenuItem* below = item->Child(name))
            return below;
    }
    return nullptr;
}

bool QuitMenuItem::Event_Action()
{
    // With no Application instance nothing quits, yet the choice still counts as handled.
    if (Application* app = Application::Instance())
        app->Quit(0);
    return true;
}

void SetApplicationMenuBar(MenuBar* menuBar)
{
    g_applicationMenuBar = menuBar;
}

MenuBar* ApplicationMenuBar()
{
    return g_applicationMenuBar;
}

void SetMenuPresenter(MenuPresenter* presenter)
{
    g_presenter = presenter;
}

MenuPresenter& CurrentMenuPresenter()
{
    static QtMenuPresenter real;
    // The last presenter set wins; nullptr returns to the Qt presenter, which is built on the
    // first call.
    return g_presenter ? *g_presenter : real;
}

} // namespace rt
