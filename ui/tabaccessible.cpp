/*
 * Presents the tab control to assistive technology as a tab list whose children are the drawn
 * tabs, followed by the control's real child widgets. Tab objects are made on demand in child(),
 * registered with Qt and kept in m_tabs until the list's destructor removes them. Each holds just
 * the list and an index and asks the control anew for text, place and selection, so nothing needs
 * updating when a tab changes.
 */
#include "ui/tabaccessible.h"

#include "ui/basetabctrl.h"

namespace {

// One page tab: no widget of its own, so it answers from the tab control by its index.
class CPageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    CPageTabAccessible(const CTabListAccessible* list, int index) : m_list(list), m_index(index) {}

    // Tabs() is tested first because Count() dereferences it. When tabs are removed, an object
    // whose index is no longer below the count stays alive but reports itself invalid.
    bool isValid() const override { return m_list->Tabs() != nullptr && m_index < Count(); }
    // With no QObject behind a tab, Qt cannot find this interface by object, hence the explicit
    // registration in child().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list->window(); }
    QAccessibleInterface* parent() const override {
        // child() is const and so passes a const list, while Qt's signature asks for a plain
        // pointer.
        return const_cast<CTabListAccessible*>(m_list);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && isValid() ? m_list->Tabs()->ItemText(m_index)
                                                      : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const CBaseTabCtrl* tabs = m_list->Tabs();
        const QRect local = tabs->ItemRect(m_index);
        // Accessibility rectangles are in screen coordinates and ItemRect is local, so the corner
        // is mapped and the size kept.
        return {tabs->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        const bool current = isValid() && m_list->Tabs()->GetCurSel() == m_index;
        state.selected = current;
        // Keyboard focus belongs to the whole control; the selected tab reports it on the
        // control's behalf.
        state.focused = current && m_list->Tabs()->hasFocus();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the action part lies at another address than the
        // object's start, and a void pointer cannot be corrected later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) m_list->Tabs()->Select(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    int Count() const { return m_list->Tabs()->GetItemCount(); }

    const CTabListAccessible* m_list;
    const int m_index;
};

}  // namespace

CTabListAccessible::CTabListAccessible(CBaseTabCtrl* tabs)
    : QAccessibleWidget(tabs, QAccessible::PageTabList) {}

CTabListAccessible::~CTabListAccessible() {
    for (QAccessibleInterface* tab : m_tabs) {
        // Registration gave Qt's accessibility cache charge of these objects, so they are removed
        // by id; a plain delete would leave a stale entry there.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(tab));
    }
}

CBaseTabCtrl* CTabListAccessible::Tabs() const { return static_cast<CBaseTabCtrl*>(widget()); }

// The page tabs first, then the pages the owner placed inside the control.
int CTabListAccessible::childCount() const {
    return Tabs()->GetItemCount() + QAccessibleWidget::childCount();
}

QAccessibleInterface* CTabListAccessible::child(int index) const {
    const int tabs = Tabs()->GetItemCount();
    // Indexes past the tabs belong to the child widgets: with 5 tabs, index 5 is widget 5 - 5 = 0.
    if (index >= tabs) return QAccessibleWidget::child(index - tabs);
    if (index < 0) return nullptr;
    // Fills every gap up to `index`, so a tab's position in m_tabs equals its own index. A tab
    // asked for again yields the same object.
    while (static_cast<int>(m_tabs.size()) <= index) {
        auto* tab = new CPageTabAccessible(this, static_cast<int>(m_tabs.size()));
        QAccessible::registerAccessibleInterface(tab);
        m_tabs.push_back(tab);
    }
    return m_tabs[static_cast<std::size_t>(index)];
}

int CTabListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Searching the tabs made so far is enough, as one not yet made cannot be passed in.
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i] == child) return static_cast<int>(i);
    }
    const int page = QAccessibleWidget::indexOfChild(child);
    // Reverses the shift made in child(); -1 has to pass through unshifted, or a stranger would
    // seem to be a tab.
    return page < 0 ? -1 : Tabs()->GetItemCount() + page;
}

QAccessibleInterface* CTabListAccessible::childAt(int x, int y) const {
    // The point arrives in screen coordinates but tab rectangles are local. The base class below
    // gets the original point, since it expects screen coordinates too.
    const QPoint local = Tabs()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < Tabs()->GetItemCount(); ++i) {
        if (Tabs()->ItemRect(i).contains(local)) return child(i);
    }
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface* CTabListAccessible::Factory(const QString&, QObject* object) {
    auto* tabs = qobject_cast<CBaseTabCtrl*>(object);
    return tabs != nullptr ? new CTabListAccessible(tabs) : nullptr;
}
