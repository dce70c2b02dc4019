// The web panes' browser control on Qt WebEngine, built as a plugin: a QWebEngineView whose
// page asks the pane before every navigation.

#include "browser/ui/webcontrol.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// A page that asks its control before any navigation: links, forms, scripts and redirects.
// The program's own links ("sonavire:") start stations: only one the user started (a link
// clicked or a form submitted, in the page itself) is handed over. The engine's default policy
// for schemes it does not know already drops those without a user gesture (script navigations
// and timers); redirects and frames are refused here.
class TAskingPage : public QWebEnginePage {
public:
    TAskingPage(std::function<bool(const QUrl&)> accept, std::function<void(const QUrl&)> refused,
                QObject* owner)
        : QWebEnginePage(owner), FAccept(std::move(accept)), FRefused(std::move(refused)) {
        settings()->setUnknownUrlSchemePolicy(
            QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool mainFrame) override {
        const bool userStarted =
            mainFrame && (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted);
        if (url.scheme() == QLatin1String("sonavire") && !userStarted) {
            FRefused(url);
            return false;
        }
        return FAccept(url);
    }

private:
    std::function<bool(const QUrl&)> FAccept;
    std::function<void(const QUrl&)> FRefused;
};

class TQtWebControl : public TWebControl {
public:
    explicit TQtWebControl(QWidget* owner) : TWebControl(owner) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        FView = new QWebEngineView(this);
        layout->addWidget(FView);
        FView->setPage(new TAskingPage([this](const QUrl& url) { return Accept(url); },
                                       [this](const QUrl& url) {
                                           if (OnRefusedNavigation)
                                               OnRefusedNavigation(
                                                   url.toString(QUrl::FullyEncoded));
                                       },
                                       FView));
        FView->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            const QPoint global = FView->mapToGlobal(at);
            if (OnRightClick)
                OnRightClick(global);
            else
                ShowOwnMenu(global);
        });
        connect(FView, &QWebEngineView::loadFinished, this, [this](bool ok) {
            // A navigation we cancelled ends in a failed load of nothing: not a page.
            if (!ok && std::exchange(FCancelled, false))
                return;
            FCancelled = false;
            if (OnNavigateComplete)
                OnNavigateComplete();
        });
        for (const auto& [action, command] :
             {std::pair{QWebEnginePage::Back, TCommand::Back},
              std::pair{QWebEnginePage::Forward, TCommand::Forward}}) {
            QAction* a = FView->pageAction(action);
            connect(a, &QAction::changed, this, [this, a, command = command] {
                if (OnCommandStateChange)
                    OnCommandStateChange(command, a->isEnabled());
            });
        }
    }

    void Navigate(const QString& address) override { FView->load(QUrl(address)); }
    void GoBack() override { FView->back(); }
    void GoForward() override { FView->forward(); }
    void Refresh() override { FView->reload(); }
    QString Address() const override { return FView->url().toString(); }
    void ShowOwnMenu(const QPoint& global) override {
        QMenu* menu = FView->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
    }

private:
    bool Accept(const QUrl& url) {
        if (OnBeforeNavigate && OnBeforeNavigate(url.toString(QUrl::FullyEncoded))) {
            FCancelled = true;
            return false;
        }
        return true;
    }

    QWebEngineView* FView = nullptr;
    bool FCancelled = false;
};

} // namespace

// The plugin's entry point (see webpaneplugin.h).
extern "C" Q_DECL_EXPORT TWebControl* SonavireCreateWebControl(QWidget* owner) {
    return new TQtWebControl(owner);
}
