#pragma once
// A web pane: a browser control docked into a tab of the main window, under a "Loading..."
// cover until its first page has loaded, with back, refresh and forward buttons in its top
// right corner. The notifying kind hands "sonavire:" links to the program instead of loading
// them.

#include "browser/ui/webcontrol.h"
#include "browser/webtabs.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;
class TCurrentSkin;

class TBaseIEForm : public QWidget {
    Q_OBJECT
public:
    TBaseIEForm(std::unique_ptr<TWebControl> control, QWidget* owner = nullptr);
    ~TBaseIEForm() override;

    void Navigate(const QString& address);
    // The skin's back, forward and refresh pictures.
    virtual void ApplyPaneSkin(const TCurrentSkin& skin);
    // The address shown now, and back to it (closing a pane reloads it).
    virtual void SaveLocation();
    virtual void RestoreLocation();

    TWebControl* webControl() const { return FControl.get(); }
    bool CoverShown() const;

    bool CanGoBack = false;
    bool CanGoForward = false;
    QString SavedURL;
    bool Refreshable = true;
    std::function<void()> OnRefresh;

    QWidget* Hider = nullptr; // the black cover
    QLabel* Mess = nullptr;   // its "Loading..." text
    QWidget* ButtonPanel = nullptr;
    QToolButton* GoBack = nullptr;
    QToolButton* GoRefresh = nullptr;
    QToolButton* GoForward = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    // Asked before every navigation; true cancels it.
    virtual bool BeforeNavigate(const QString&) { return false; }
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Tick();
    void CommandStateChange(TWebControl::TCommand command, bool enabled);
    void PlaceButtons();

    std::unique_ptr<TWebControl> FControl;
    TLoadingCover FCover;
    // The active and inactive back and forward pictures.
    QImage FBackOn, FBackOff, FForwardOn, FForwardOff;
};

class TNotifyWebForm : public TBaseIEForm {
    Q_OBJECT
public:
    using TBaseIEForm::TBaseIEForm;
    // A launch link the page asked for, decoded.
    std::function<void(const QString& link)> OnLaunchLink;

protected:
    bool BeforeNavigate(const QString& address) override;
};
