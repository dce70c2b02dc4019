/*
 * Builds a web pane around a browser control. The control fills the pane, a black cover with a
 * blinking "Loading..." text lies over it, and a strip of back, refresh and forward buttons sits
 * at the top right above both. The control's callbacks drive the pane: a finished page drops the
 * cover and stops the one-second timer, and command-state reports swap the arrow pictures and
 * reshape the strip. Tick lets TLoadingCover blink the text until it gives up the cover.
 * TNotifyWebForm sends each navigation through the shared BeforeNavigate and passes launch links
 * on.
 */
#include "webpane.h"

#include "core/trace.h"
#include "skins/currentskin.h"
#include "skins/ui/skinglyphs.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A skin picture with its bottom-left pixel's colour transparent (null stays null).
QImage Picture(const TCurrentSkin& skin, const char* name) {
    const QImage image = skin.Bitmap(name);
    // The bottom-left pixel's colour becomes the transparent key; a null image comes back
    // unchanged so ShowPicture can fall back.
    return image.isNull() ? image : WithTransparent(image, image.pixel(0, image.height() - 1));
}

void ShowPicture(QToolButton& button, const QImage& picture, QStyle::StandardPixmap fallback) {
    // A missing picture gets the style's standard icon at 16x16, so the button stays visible and
    // clickable.
    if (picture.isNull()) {
        button.setIcon(button.style()->standardIcon(fallback));
        button.setIconSize(QSize(16, 16));
        return;
    }
    button.setIcon(QIcon(QPixmap::fromImage(picture)));
    // The icon takes the picture's own size, so the strip grows or shrinks with the skin's
    // pictures.
    button.setIconSize(picture.size());
}

} // namespace

TBaseIEForm::TBaseIEForm(std::unique_ptr<TWebControl> control, QWidget* owner)
    : QWidget(owner), FControl(std::move(control)) {
    setObjectName("TBaseIEForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FControl->setParent(this);
    layout->addWidget(FControl.get());

    // The cover's geometry is set in resizeEvent; until then it has no useful size.
    Hider = new QWidget(this);
    Hider->setAutoFillBackground(true);
    QPalette black = Hider->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    Hider->setPalette(black);
    Mess = new QLabel("Loading...", Hider);
    Mess->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(Hider))->addWidget(Mess);

    ButtonPanel = new QWidget(this);
    auto* strip = new QHBoxLayout(ButtonPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    // Each button takes no keyboard focus, and they join the strip in the order they are made:
    // back, refresh, forward.
    const auto button = [this, strip](const char* name, const char* hint) {
        auto* b = new QToolButton(ButtonPanel);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        strip->addWidget(b);
        return b;
    };
    GoBack = button("GoBack", "Back");
    GoRefresh = button("GoRefresh", "Refresh");
    GoForward = button("GoForward", "Forward");
    GoRefresh->setCursor(Qt::PointingHandCursor);
    ShowPicture(*GoBack, {}, QStyle::SP_ArrowBack);
    ShowPicture(*GoRefresh, {}, QStyle::SP_BrowserReload);
    ShowPicture(*GoForward, {}, QStyle::SP_ArrowForward);
    // Both arrows start disabled, matching CanGoBack and CanGoForward, until the control reports
    // otherwise.
    GoBack->setEnabled(false);
    GoForward->setEnabled(false);
    connect(GoBack, &QToolButton::clicked, this, [this] {
        if (CanGoBack)
            FControl->GoBack();
    });
    connect(GoForward, &QToolButton::clicked, this, [this] {
        if (CanGoForward)
            FControl->GoForward();
    });
    connect(GoRefresh, &QToolButton::clicked, this, [this] {
        // Refresh does nothing by itself; it only asks the owner, and only while Refreshable is
        // set.
        if (Refreshable && OnRefresh)
            OnRefresh();
    });

    // The virtual BeforeNavigate decides, so a subclass can cancel navigations.
    FControl->OnBeforeNavigate = [this](const QString& address) { return BeforeNavigate(address); };
    FControl->OnRefusedNavigation = [](const QString& address) {
        Trace("A station link the page opened by itself was refused: " + address.left(300));
    };
    // The first finished page removes the cover at once, without waiting for the blink count to
    // run out.
    FControl->OnNavigateComplete = [this] {
        Trace("navcomplete");
        FCover.PageCompleted();
        Hider->hide();
        Timer1->stop();
    };
    FControl->OnCommandStateChange = [this](TWebControl::TCommand command, bool enabled) {
        CommandStateChange(command, enabled);
    };

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TBaseIEForm::Tick);
    Timer1->start();
    // Stacking order: the cover above the control, and the strip above the cover, so the buttons
    // show while loading.
    Hider->raise();
    ButtonPanel->raise();
}

TBaseIEForm::~TBaseIEForm() = default;

void TBaseIEForm::Navigate(const QString& address) {
    FControl->Navigate(address);
}

bool TBaseIEForm::CoverShown() const {
    return FCover.CoverShown();
}

void TBaseIEForm::Tick() {
    FCover.Tick();
    // Once the cover reports itself gone, it is hidden and the timer stops, so Tick does nothing
    // more.
    Mess->setVisible(FCover.TextShown());
    if (!FCover.CoverShown()) {
        Hider->hide();
        Timer1->stop();
    }
}

void TBaseIEForm::CommandStateChange(TWebControl::TCommand command, bool enabled) {
    const bool back = command == TWebControl::TCommand::Back;
    bool& flag = back ? CanGoBack : CanGoForward;
    // A repeated report of the same state returns here, so it neither redraws the button nor
    // re-places the strip.
    if (flag == enabled)
        return;
    flag = enabled;
    QToolButton& button = back ? *GoBack : *GoForward;
    const QImage& picture =
        back ? (enabled ? FBackOn : FBackOff) : (enabled ? FForwardOn : FForwardOff);
    // A skin without this state's picture gets the standard arrow, never the other state's.
    const QSize before = button.iconSize();
    ShowPicture(button, picture, back ? QStyle::SP_ArrowBack : QStyle::SP_ArrowForward);
    button.setEnabled(enabled);
    button.setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The strip is only re-placed when the icon size changed, for example when the on and off
    // pictures differ in size.
    if (button.iconSize() != before)
        PlaceButtons(); // the strip's shape follows its pictures
}

void TBaseIEForm::ApplyPaneSkin(const TCurrentSkin& skin) {
    FBackOn = Picture(skin, "goback.bmp");
    FBackOff = Picture(skin, "gobacki.bmp");
    FForwardOn = Picture(skin, "goforward.bmp");
    FForwardOff = Picture(skin, "goforwardi.bmp");
    // Pictures follow the current state, so a skin change keeps a disabled arrow looking disabled.
    ShowPicture(*GoBack, CanGoBack ? FBackOn : FBackOff, QStyle::SP_ArrowBack);
    ShowPicture(*GoForward, CanGoForward ? FForwardOn : FForwardOff, QStyle::SP_ArrowForward);
    ShowPicture(*GoRefresh, Picture(skin, "gorefresh.bmp"), QStyle::SP_BrowserReload);
    PlaceButtons();
}

// The strip sits 20 pixels from the right edge, as large as its pictures, and only their
// shapes take clicks and hide the page.
void TBaseIEForm::PlaceButtons() {
    ButtonPanel->adjustSize();
    // With a pane 800 wide and a strip 60 wide, the strip goes to x = 720.
    ButtonPanel->move(width() - ButtonPanel->width() - 20, 0);
    QRegion shape;
    for (QToolButton* b : {GoBack, GoRefresh, GoForward}) {
        const QPixmap picture = b->icon().pixmap(b->iconSize());
        // The picture's area is centred in its button: a 16x16 picture in a button centred at
        // (10,10) starts at (2,2).
        const QPoint at = b->geometry().center() - QPoint(picture.width(), picture.height()) / 2;
        shape += picture.hasAlpha() ? QRegion(picture.mask()).translated(at)
                                    : QRegion(QRect(at, picture.size()));
    }
    // If no picture added any area, the whole strip stays clickable.
    ButtonPanel->setMask(shape.isEmpty() ? QRegion(ButtonPanel->rect()) : shape);
}

void TBaseIEForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The strip's position depends on the pane's width, so it is re-placed on every resize.
    Hider->setGeometry(rect());
    PlaceButtons();
}

void TBaseIEForm::SaveLocation() {
    SavedURL = FControl->Address();
}

void TBaseIEForm::RestoreLocation() {
    // Nothing saved means no navigation.
    if (!SavedURL.isEmpty())
        FControl->Navigate(SavedURL);
}

// A pane lives in its tab: closing it is refused, and it reloads where it was.
void TBaseIEForm::closeEvent(QCloseEvent* event) {
    // The close is ignored, and the pane reloads the address it was showing.
    event->ignore();
    SaveLocation();
    RestoreLocation();
}

bool TNotifyWebForm::BeforeNavigate(const QString& address) {
    const TPaneNavigation n = ::BeforeNavigate(address);
    // The page is cancelled whenever the check says so, even if no one listens for the launch
    // link.
    if (n.LaunchLink && OnLaunchLink)
        OnLaunchLink(*n.LaunchLink);
    return n.Cancel;
}
