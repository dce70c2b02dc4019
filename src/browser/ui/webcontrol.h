#pragma once
// The browser control a web pane hosts: navigate, back, forward, refresh and the current
// address, and what it reports. The program is given a factory for them when its build has a
// web engine; without one it has no panes.

#include <QWidget>
#include <functional>
#include <memory>

class TWebControl : public QWidget {
public:
    using QWidget::QWidget;

    // The commands whose state the control reports.
    enum class TCommand { Forward = 1, Back = 2 };

    virtual void Navigate(const QString& address) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual QString Address() const = 0;
    // The control's own context menu at a screen point.
    virtual void ShowOwnMenu(const QPoint& global) = 0;

    // Asked before every navigation a page starts (a link, a form, a script); true cancels it.
    std::function<bool(const QString& address)> OnBeforeNavigate;
    // A navigation to a station link that the user did not start (a script's, a redirect's,
    // a frame's) was refused; the pane notes it.
    std::function<void(const QString& address)> OnRefusedNavigation;
    // A page finished loading.
    std::function<void()> OnNavigateComplete;
    std::function<void(TCommand command, bool enabled)> OnCommandStateChange;
    // A right click at a screen point; without a handler the control shows its own menu.
    std::function<void(const QPoint& global)> OnRightClick;
};

using TWebControlFactory = std::function<std::unique_ptr<TWebControl>(QWidget* owner)>;
