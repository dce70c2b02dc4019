/*
 * Builds the modal settings dialog from four tab pages (General, Chat, FireWall/Proxy, Skins) and
 * a side panel of OK, Cancel and About buttons, and binds every control to the store's `Values`.
 * The controls are filled from `Values` when the dialog is built and again each time it is shown,
 * and written back by OK, which also saves them. Banners, tray and interface style are previewed
 * through `OnPreview` as soon as they change, and a skin is applied through `OnSkinChosen` as soon
 * as it is picked; Cancel reloads the saved values and undoes both. `FLoading` is set while the
 * controls are being filled, so the change handlers ignore those updates. A `TPlayerSearch` looks
 * for the player in the background, and its completion handler updates the General page.
 */
#include "config_main.h"

#include "core/error.h"
#include "core/ui/urlopen.h"
#include "platform/resources.h"
#include "settings/playersearch.h"
#include "skins/colours.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("Configuration");

// A length of 0 or less keeps QLineEdit's own limit; the demographic and port fields pass their
// caps, such as 2 for age and 5 for the port.
QLineEdit* Edit(QWidget* parent, int maxLength = 0) {
    auto* e = new QLineEdit(parent);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

} // namespace

// `OnDropDown` runs before the list opens, so it can refill the items the user is about to see.
void TSkinBox::showPopup() {
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

Tconfig_form::Tconfig_form(TSettingsStore& settings, TPrompt prompt, QWidget* parent)
    : QDialog(parent), FSettings(settings), FPrompt(std::move(prompt)),
      FSearch(std::make_unique<TPlayerSearch>()) {
    setObjectName("config_form");
    setWindowTitle(Caption);
    setWindowFlag(Qt::Tool);
    setModal(true);
    setMinimumSize(417, 316);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    pages = new QTabWidget(this);
    pages->addTab(BuildGeneral(), "General");
    pages->addTab(BuildChat(), "Chat");
    pages->addTab(BuildProxy(), "FireWall/Proxy");
    pages->addTab(BuildSkins(), "Skins");
    auto* pageBox = new QWidget(this);
    (new QVBoxLayout(pageBox))->addWidget(pages);
    outer->addWidget(pageBox, 1);

    FButtonPanel = new QWidget(this);
    FButtonPanel->setFixedWidth(83);
    FButtonPanel->setAutoFillBackground(true);
    auto* buttons = new QVBoxLayout(FButtonPanel);
    ok_butt = new QPushButton("OK", FButtonPanel);
    ok_butt->setDefault(true);
    cancel_butt = new QPushButton("Cancel", FButtonPanel);
    about_butt = new QPushButton("About", FButtonPanel);
    for (QPushButton* b : {ok_butt, cancel_butt, about_butt})
        b->setFlat(true);
    buttons->addWidget(ok_butt);
    buttons->addWidget(cancel_butt);
    buttons->addStretch(1);
    buttons->addWidget(about_butt);
    outer->addWidget(FButtonPanel);
    connect(ok_butt, &QPushButton::clicked, this, &Tconfig_form::OkClick);
    connect(cancel_butt, &QPushButton::clicked, this, &Tconfig_form::CancelClick);
    connect(about_butt, &QPushButton::clicked, this, &Tconfig_form::AboutClick);

    // Called when the search ends, whether by finishing or by Stop. It puts the button back from
    // "Stop" to "Find" and hides the notice. A found folder fills the field. An empty result that
    // was not cancelled prompts "not found"; a cancelled search stays silent.
    FSearch->OnDone = [this](const QString& folder, bool cancelled) {
        dirfind_butt->setText("Find");
        search_label->hide();
        if (!folder.isEmpty())
            program_dir->setText(folder);
        else if (!cancelled)
            FPrompt(DefaultPlayerProgram + " was not found", Caption, TPromptKind::Information,
                    TPromptButtons::Ok);
    };
    // `ApplySkinColours` reaches `pages`, `FButtonPanel` and `skinlink`, so it must run after all
    // the Build functions. `LoadControls` needs every control, so it runs last.
    ApplySkinColours();
    LoadControls();
}

Tconfig_form::~Tconfig_form() = default;

QWidget* Tconfig_form::BuildGeneral() {
    auto* page = new QWidget(this);
    auto* form = new QVBoxLayout(page);

    auto* playerRow = new QHBoxLayout;
    playerRow->addWidget(new QLabel("Player program or folder:", page));
    program_dir = Edit(page);
    // The empty field is valid: it stands for the default player program found on the search path.
    program_dir->setPlaceholderText(DefaultPlayerProgram + " from the search path");
    program_dir->setToolTip("The player program, or the folder that holds " + DefaultPlayerProgram +
                            "; empty: " + DefaultPlayerProgram + " from the search path");
    playerRow->addWidget(program_dir, 1);
    browse_butt = new QToolButton(page);
    browse_butt->setText("...");
    browse_butt->setToolTip("Select directory containing: " + DefaultPlayerProgram);
    connect(browse_butt, &QToolButton::clicked, this, &Tconfig_form::BrowseClick);
    playerRow->addWidget(browse_butt);
    dirfind_butt = new QToolButton(page);
    dirfind_butt->setText("Find");
    dirfind_butt->setToolTip("Auto-Find Directory");
    connect(dirfind_butt, &QToolButton::clicked, this, &Tconfig_form::DirFindClick);
    playerRow->addWidget(dirfind_butt);
    other_butt = new QPushButton("Other...", page);
    other_butt->setToolTip("Select an alternate MP3 Player");
    connect(other_butt, &QPushButton::clicked, this, &Tconfig_form::OtherClick);
    playerRow->addWidget(other_butt);
    form->addLayout(playerRow);
    // Shown only while a search runs: `DirFindClick` shows it and the search's completion handler
    // hides it.
    search_label = new QLabel("Searching for " + DefaultPlayerProgram + "... (Stop ends it)", page);
    search_label->hide();
    form->addWidget(search_label);

    auto* grid = new QFormLayout;
    nick = Edit(page);
    grid->addRow("Chat Nick:", nick);
    speedbox = new QComboBox(page);
    // Items are added in `ConnectionTypes` order, so the combo's index is the `speedbox` value
    // that `ConnectionCapacityFor` looks up.
    for (const TConnectionType& t : ConnectionTypes)
        speedbox->addItem(t.Text);
    grid->addRow("Net Connection:", speedbox);
    bufferbox = new QComboBox(page);
    // As with `speedbox`, the item index is stored as `bufferbox` and is turned into kilobytes by
    // `StreamBufferKBFor`.
    for (const char* size : StreamBufferSizes)
        bufferbox->addItem(size);
    bufferbox->setToolTip("Buffer size for the player");
    grid->addRow("Stream Buffer", bufferbox);
    form->addLayout(grid);

    auto* row = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    disablebanners = new QCheckBox("Disable Banners", page);
    use_taskbar = new QCheckBox("Show Sonavire in System Tray", page);
    disablegun = new QCheckBox("Disable Gun Sound", page);
    // Hidden, but `LoadControls` and `StoreControls` still read and write it, so its stored value
    // carries over unchanged.
    disablegun->hide();
    notify_box = new QCheckBox("Notify me when a new version comes out", page);
    checks->addWidget(disablebanners);
    checks->addWidget(use_taskbar);
    checks->addWidget(notify_box);
    row->addLayout(checks, 1);
    auto* style = new QGroupBox("Interface Style", page);
    auto* styleLayout = new QVBoxLayout(style);
    // Both buttons have the group box as parent, so Qt makes them exclusive with each other only.
    // The choice is stored as 0 (Basic) or 1 (Advanced).
    basic_style = new QRadioButton("Basic", style);
    advanced_style = new QRadioButton("Advanced", style);
    styleLayout->addWidget(basic_style);
    styleLayout->addWidget(advanced_style);
    row->addWidget(style);
    form->addLayout(row);

    auto* demobox = new QGroupBox("Demographic Information", page);
    auto* demo = new QFormLayout(demobox);
    realname = Edit(demobox, 50);
    age = Edit(demobox, 2);
    email = Edit(demobox);
    zip = Edit(demobox, 10);
    demo->addRow("Real Name", realname);
    demo->addRow("Age", age);
    demo->addRow("E-Mail Address", email);
    demo->addRow("Zip Code", zip);
    demo_butt = new QPushButton("Click here to find out why we're so darn nosey", demobox);
    demo_butt->setFlat(true);
    demo->addRow(demo_butt);
    connect(demo_butt, &QPushButton::clicked, this, [this] {
        FPrompt("Sonavire is free because advertisers pay for the banners you see. They want to "
                "know who listens, so the service may report the age, postal code and the like "
                "of its listeners as totals, never one person's details. Every field is "
                "optional: leave any of them empty.",
                Caption, TPromptKind::Information, TPromptButtons::Ok);
    });
    form->addWidget(demobox);
    form->addStretch(1);

    // Only these three choices are previewed live. The check boxes use `toggled`, which also fires
    // on programmatic changes, so `Preview` itself ignores changes made while `FLoading` is set.
    // The radio buttons use `clicked`, which fires on user clicks only.
    for (QCheckBox* c : {disablebanners, use_taskbar})
        connect(c, &QCheckBox::toggled, this, &Tconfig_form::Preview);
    for (QRadioButton* r : {basic_style, advanced_style})
        connect(r, &QRadioButton::clicked, this, &Tconfig_form::Preview);
    return page;
}

QWidget* Tconfig_form::BuildChat() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    chatconnect = new QCheckBox("Connect to chat on startup", page);
    hidejoins = new QCheckBox("Hide Join/Parts in Chat", page);
    noautoaway = new QCheckBox("Don't set auto-away", page);
    layout->addWidget(chatconnect);
    layout->addWidget(hidejoins);
    layout->addWidget(noautoaway);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Home Channel:", page));
    homechanneledit = Edit(page);
    row->addWidget(homechanneledit, 1);
    layout->addLayout(row);
    layout->addStretch(1);
    return page;
}

QWidget* Tconfig_form::BuildProxy() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    useproxies = new QCheckBox("Use a HTTP Proxy for server lists", page);
    useproxies->setToolTip("If you are behind a firewall, or require a proxy to access web "
                           "sites, you can configure the proxy here");
    layout->addWidget(useproxies);
    proxybox = new QGroupBox("HTTP Proxy Settings", page);
    auto* proxy = new QFormLayout(proxybox);
    proxyaddr = Edit(proxybox);
    proxyport = Edit(proxybox, 5);
    proxyuser = Edit(proxybox);
    proxypass = Edit(proxybox);
    proxypass->setEchoMode(QLineEdit::Password);
    proxy->addRow("Address", proxyaddr);
    proxy->addRow("Port", proxyport);
    proxy->addRow("Username (if needed)", proxyuser);
    proxy->addRow("Password", proxypass);
    layout->addWidget(proxybox);

    auto* pingRow = new QHBoxLayout;
    auto* pingLabel = new QLabel("Ping servers with", page);
    pingLabel->setToolTip("ICMP pings may not work behind some firewalls or proxies");
    pingRow->addWidget(pingLabel);
    icmppingbutt = new QRadioButton("ICMP", page);
    tcppingbutt = new QRadioButton("Disable", page);
    for (QRadioButton* r : {icmppingbutt, tcppingbutt}) {
        r->setToolTip(pingLabel->toolTip());
        pingRow->addWidget(r);
    }
    // All four radio buttons on this page share `page` as parent. Without the two button groups,
    // Qt would make the ping pair and the transport pair exclusive with each other as one set of
    // four.
    auto* pingGroup = new QButtonGroup(page);
    pingGroup->addButton(icmppingbutt);
    pingGroup->addButton(tcppingbutt);
    pingRow->addStretch(1);
    layout->addLayout(pingRow);

    usesocksproxies = new QCheckBox("Use a SOCKS Proxy for chat", page);
    usesocksproxies->setToolTip(
        "If you are behind a firewall and use a SOCKS proxy, configure it here");
    layout->addWidget(usesocksproxies);
    socksproxybox = new QGroupBox("SOCKS Proxy Settings", page);
    auto* socks = new QFormLayout(socksproxybox);
    socksproxyaddr = Edit(socksproxybox);
    socksproxyuser = Edit(socksproxybox);
    socksproxypass = Edit(socksproxybox);
    socksproxypass->setEchoMode(QLineEdit::Password);
    socks->addRow("Address", socksproxyaddr);
    socks->addRow("Username (if needed)", socksproxyuser);
    socks->addRow("Password", socksproxypass);
    auto* levels = new QHBoxLayout;
    socks4butt = new QRadioButton("Socks 4", socksproxybox);
    socks5butt = new QRadioButton("Socks 5", socksproxybox);
    levels->addWidget(socks4butt);
    levels->addWidget(socks5butt);
    levels->addStretch(1);
    socks->addRow(levels);
    layout->addWidget(socksproxybox);
    layout->addStretch(1);

    // The message-of-the-day transport: stored only.
    auto* motdGroup = new QButtonGroup(page);
    // Hidden, but still loaded and stored. The proxy check boxes force the HTTP transport here.
    udpmotdbutt = new QRadioButton("UDP", page);
    httpmotdbutt = new QRadioButton("HTTP", page);
    motdGroup->addButton(udpmotdbutt);
    motdGroup->addButton(httpmotdbutt);
    udpmotdbutt->hide();
    httpmotdbutt->hide();

    // `toggled` fires only on a change, so `LoadControls` also sets the group's enabled state
    // directly. The reminder prompt appears only for a user's change in the shown dialog; it is
    // skipped while `LoadControls` fills the controls or before the dialog is visible.
    connect(useproxies, &QCheckBox::toggled, this, [this](bool on) {
        proxybox->setEnabled(on);
        if (!on)
            return;
        httpmotdbutt->setChecked(true);
        if (isVisible() && !FLoading)
            FPrompt("You will also need to configure your player (" + DefaultPlayerProgram +
                        ") for your proxy server",
                    Caption, TPromptKind::Information, TPromptButtons::Ok);
    });
    // The SOCKS proxy forces the HTTP transport too, but shows no reminder.
    connect(usesocksproxies, &QCheckBox::toggled, this, [this](bool on) {
        socksproxybox->setEnabled(on);
        if (on)
            httpmotdbutt->setChecked(true);
    });
    return page;
}

QWidget* Tconfig_form::BuildSkins() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Skin Name:", page));
    skinpathbox = new TSkinBox(page);
    // Editable with `NoInsert`: a typed name is passed to `ChooseSkin` but is not added to the
    // list.
    skinpathbox->setEditable(true);
    skinpathbox->setInsertPolicy(QComboBox::NoInsert);
    skinpathbox->lineEdit()->setPlaceholderText(FSettings.Const.defaultskin);
    // The list is rebuilt from `SkinNames` each time it opens; without that callback, the list
    // stays as it is. The signal blocker keeps the clear-and-refill from raising change signals,
    // and the typed text is put back afterwards.
    skinpathbox->OnDropDown = [this] {
        if (!SkinNames)
            return;
        const QString current = skinpathbox->currentText();
        const QSignalBlocker block(skinpathbox);
        skinpathbox->clear();
        skinpathbox->addItems(SkinNames()); // in the folders' own order, as listed
        skinpathbox->setEditText(current);
    };
    // Picking an item and finishing typed input both go to `ChooseSkin`. When both fire for the
    // same name, the second call sees the name already in `FLastSkin` and returns.
    connect(skinpathbox, &QComboBox::textActivated, this, &Tconfig_form::ChooseSkin);
    connect(skinpathbox->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { ChooseSkin(skinpathbox->currentText()); });
    row->addWidget(skinpathbox, 1);
    layout->addLayout(row);
    skinlink = new QLabel("<u>Get Skins Here</u>", page);
    skinlink->setCursor(Qt::PointingHandCursor);
    skinlink->setToolTip(FSettings.skins.Url);
    connect(skinlink, &QLabel::linkActivated, this, [this] { OpenURL(FSettings.skins.Url); });
    // The href "skins" only marks the link. `linkActivated` opens `FSettings.skins.Url` whatever
    // the href says. `ApplySkinColours` rewrites this text to add the highlight colour.
    skinlink->setText("<a href=\"skins\" style=\"text-decoration: underline\">Get Skins Here</a>");
    layout->addWidget(skinlink);
    systemframe = new QCheckBox("Use the desktop's window frame", page);
    systemframe->setToolTip("For desktops where the skin's shaped window does not look or move "
                            "right");
    layout->addWidget(systemframe);
    layout->addStretch(1);
    return page;
}

// `WinColour` turns the stored Windows colour values into QColor. The button panel uses the
// tertiary colours, and the rest of the dialog uses the primary ones.
void Tconfig_form::ApplySkinColours() {
    const TColours& c = FSettings.Colours;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColour(c.primarycolor));
    pal.setColor(QPalette::WindowText, WinColour(c.primaryfontcolor));
    // A disabled group's captions are dimmed towards the background.
    const QColor back = WinColour(c.primarycolor), text = WinColour(c.primaryfontcolor);
    // Each channel is the midpoint of background and text. For example, background red 0 and text
    // red 255 give (0+255)/2 = 127.
    pal.setColor(QPalette::Disabled, QPalette::WindowText,
                 QColor((back.red() + text.red()) / 2, (back.green() + text.green()) / 2,
                        (back.blue() + text.blue()) / 2));
    setPalette(pal);
    setAutoFillBackground(true);
    // The tabs are drawn by the style on its own face: they keep the system's colours.
    QPalette system = QApplication::palette();
    // Marking every role as set stops the tab bar from inheriting the dialog's skinned palette, so
    // the tabs keep the system's colours.
    system.setResolveMask(~QPalette::ResolveMask(0));
    pages->tabBar()->setPalette(system);
    QPalette panel = FButtonPanel->palette();
    panel.setColor(QPalette::Window, WinColour(c.tertiarycolor));
    panel.setColor(QPalette::WindowText, WinColour(c.tertiaryfontcolor));
    panel.setColor(QPalette::ButtonText, WinColour(c.tertiaryfontcolor));
    FButtonPanel->setPalette(panel);
    // The pages are filled with the window colour: the style's lighter page face would leave
    // the skin's light text unreadable.
    for (int i = 0; i < pages->count(); ++i)
        pages->widget(i)->setAutoFillBackground(true);
    // The check matters only if this is called before `BuildSkins`; after construction, `skinlink`
    // always exists.
    if (skinlink) {
        skinlink->setText(QString("<a href=\"skins\" style=\"color: %1; text-decoration: "
                                  "underline\">Get Skins Here</a>")
                              .arg(WinColour(c.highlightcolor).name()));
    }
}

// Sets `FLoading` for the whole fill, so `Preview`, the proxy reminder and `ChooseSkin` ignore
// these programmatic changes. Each radio pair is stored as two flags. Its second button is checked
// only when that flag is set and the other is not; any other combination, such as both true, falls
// back to ICMP, Socks 5 or HTTP.
void Tconfig_form::LoadControls() {
    FLoading = true;
    const TDialogValues& v = FSettings.Values;
    program_dir->setText(v.program_dir);
    nick->setText(v.nick);
    speedbox->setCurrentIndex(v.speedbox);
    bufferbox->setCurrentIndex(v.bufferbox);
    disablebanners->setChecked(v.disablebanners);
    use_taskbar->setChecked(v.use_taskbar);
    disablegun->setChecked(v.disablegun);
    (v.interfacestyle != 0 ? advanced_style : basic_style)->setChecked(true);
    realname->setText(v.realname);
    age->setText(v.age);
    email->setText(v.email);
    zip->setText(v.zip);
    notify_box->setChecked(v.notify_box);
    chatconnect->setChecked(v.chatconnect);
    hidejoins->setChecked(v.hidejoins);
    noautoaway->setChecked(v.noautoaway);
    homechanneledit->setText(v.homechanneledit);
    useproxies->setChecked(v.useproxies);
    proxybox->setEnabled(v.useproxies);
    proxyaddr->setText(v.proxyaddr);
    proxyport->setText(v.proxyport);
    proxyuser->setText(v.proxyuser);
    proxypass->setText(v.proxypass);
    (v.tcppingbutt && !v.icmppingbutt ? tcppingbutt : icmppingbutt)->setChecked(true);
    usesocksproxies->setChecked(v.usesocksproxies);
    socksproxybox->setEnabled(v.usesocksproxies);
    socksproxyaddr->setText(v.socksproxyaddr);
    socksproxyuser->setText(v.socksproxyuser);
    socksproxypass->setText(v.socksproxypass);
    (v.socks4butt && !v.socks5butt ? socks4butt : socks5butt)->setChecked(true);
    (v.udpmotdbutt && !v.httpmotdbutt ? udpmotdbutt : httpmotdbutt)->setChecked(true);
    {
        // Blocks the combo's change signals while the stored skin name is written into its edit
        // field.
        const QSignalBlocker block(skinpathbox);
        skinpathbox->setEditText(v.skinpathbox);
    }
    systemframe->setChecked(v.systemframe);
    // `FLastSkin` is the skin in use: the `CurrentSkin` callback's answer when set, else the
    // stored name. `ChooseSkin` compares new names against it, and Cancel compares it with
    // `FSkinAtShow`.
    FLastSkin = CurrentSkin ? CurrentSkin() : FSettings.SkinName();
    FLoading = false;
}

// Copies every control into `FSettings.Values` but does not save. The caller saves through
// `SaveDialogValues`. The skin name is trimmed, so "  blue " is stored as "blue".
void Tconfig_form::StoreControls() {
    TDialogValues& v = FSettings.Values;
    v.program_dir = program_dir->text();
    v.nick = nick->text();
    v.speedbox = speedbox->currentIndex();
    v.bufferbox = bufferbox->currentIndex();
    v.disablebanners = disablebanners->isChecked();
    v.use_taskbar = use_taskbar->isChecked();
    v.disablegun = disablegun->isChecked();
    v.interfacestyle = advanced_style->isChecked() ? 1 : 0;
    v.realname = realname->text();
    v.age = age->text();
    v.email = email->text();
    v.zip = zip->text();
    v.notify_box = notify_box->isChecked();
    v.chatconnect = chatconnect->isChecked();
    v.hidejoins = hidejoins->isChecked();
    v.noautoaway = noautoaway->isChecked();
    v.homechanneledit = homechanneledit->text();
    v.useproxies = useproxies->isChecked();
    v.proxyaddr = proxyaddr->text();
    v.proxyport = proxyport->text();
    v.proxyuser = proxyuser->text();
    v.proxypass = proxypass->text();
    v.icmppingbutt = icmppingbutt->isChecked();
    v.tcppingbutt = tcppingbutt->isChecked();
    v.usesocksproxies = usesocksproxies->isChecked();
    v.socksproxyaddr = socksproxyaddr->text();
    v.socksproxyuser = socksproxyuser->text();
    v.socksproxypass = socksproxypass->text();
    v.socks4butt = socks4butt->isChecked();
    v.socks5butt = socks5butt->isChecked();
    v.udpmotdbutt = udpmotdbutt->isChecked();
    v.httpmotdbutt = httpmotdbutt->isChecked();
    v.skinpathbox = skinpathbox->currentText().trimmed();
    v.systemframe = systemframe->isChecked();
}

// Reloads the controls on every show, so a dialog closed and reopened shows the current `Values`,
// not leftover edits. `FSkinAtShow` records the skin that Cancel restores.
void Tconfig_form::showEvent(QShowEvent* event) {
    LoadControls();
    FSkinAtShow = FLastSkin;
    QDialog::showEvent(event);
}

bool Tconfig_form::SearchRunning() const {
    return FSearch->Running();
}

// Works on a copy of `Values` with only the three live choices overlaid. The host can show unsaved
// choices while `FSettings.Values` stays untouched until OK.
void Tconfig_form::Preview() {
    if (FLoading || !OnPreview)
        return;
    TDialogValues shown = FSettings.Values;
    shown.disablebanners = disablebanners->isChecked();
    shown.use_taskbar = use_taskbar->isChecked();
    shown.interfacestyle = advanced_style->isChecked() ? 1 : 0;
    OnPreview(shown);
}

void Tconfig_form::ChooseSkin(const QString& typed) {
    // Blank input means the built-in default skin. For example, "   " becomes `Const.defaultskin`,
    // "default".
    const QString name = typed.trimmed().isEmpty() ? FSettings.Const.defaultskin : typed.trimmed();
    // Does nothing while the controls are being filled, for the skin already in use, or when the
    // host gave no loader.
    if (FLoading || name == FLastSkin || !OnSkinChosen)
        return;
    QString error;
    // On success, the dialog recolours from the new skin's colours and records the name. On
    // failure, `FLastSkin` keeps the old name and the loader's error text is shown.
    if (OnSkinChosen(name, error)) {
        FLastSkin = name;
        ApplySkinColours();
    } else {
        FPrompt("The skin \"" + name + "\" could not be loaded: " + error +
                    "\r\nThe current skin stays.",
                Caption, TPromptKind::Warning, TPromptButtons::Ok);
    }
}

// The Find button toggles. A click during a search cancels it, and the search's completion handler
// then restores the label. The field is cleared first, so only the search result can fill it.
void Tconfig_form::DirFindClick() {
    if (FSearch->Running()) {
        FSearch->Cancel();
        return;
    }
    program_dir->clear();
    dirfind_butt->setText("Stop");
    search_label->show();
    // An override replaces PATH and also drops the plan's folder trees, so only the listed folders
    // are searched. For example, {"/a", "/b"} becomes "/a:/b".
    const QString path =
        SearchPathOverride ? SearchPathOverride().join(':') : qEnvironmentVariable("PATH");
    TSearchPlan plan = PlayerSearchPlan(path, QDir::homePath());
    if (SearchPathOverride)
        plan.Trees.clear();
    FSearch->Start(plan);
}

void Tconfig_form::BrowseClick() {
    // Starts in the folder already typed. Cancelling returns an empty string, which leaves the
    // field unchanged.
    const QString folder = QFileDialog::getExistingDirectory(
        this, "Select directory containing: " + DefaultPlayerProgram, program_dir->text());
    if (!folder.isEmpty())
        program_dir->setText(folder);
}

void Tconfig_form::OtherClick() {
    QFileDialog dialog(this, "Select an alternate MP3 Player");
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Uses Qt's own dialog, because the executable filter below is applied through `setFilter`.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QString programs = QStringLiteral("Programs (*)"), all = QStringLiteral("All Files (*)");
    dialog.setNameFilters({programs, all});
    // "Programs" shows executable files only.
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    // Switching to "All Files" drops `QDir::Executable`, so any file is listed; switching back
    // restores it.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, programs](const QString& f) {
        dialog.setFilter(f == programs
                             ? QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot
                             : QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    });
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        program_dir->setText(dialog.selectedFiles().first());
}

void Tconfig_form::OkClick() {
    if (FSearch->Running())
        FSearch->Cancel();
    // A folder is stored with a trailing separator; a program file as it is.
    QString player = program_dir->text().trimmed();
    // For example, an existing folder "/opt/player" becomes "/opt/player/". A program file or a
    // path that does not exist is kept as typed.
    if (!player.isEmpty() && QFileInfo(player).isDir() && !player.endsWith('/'))
        player += '/';
    program_dir->setText(player);

    bool keepOpen = false;
    // A Yes answer keeps the dialog open so the player can be changed. The nickname question is
    // asked only when the dialog is not already being kept open.
    if (!PlayerFound(player))
        keepOpen = FPrompt("The specified MP3 player was not found.\r\nDo you want to change the "
                           "directory?",
                           Caption, TPromptKind::Warning, TPromptButtons::YesNo);
    if (!keepOpen && nick->text().trimmed().isEmpty())
        keepOpen = FPrompt("You did not enter a nickname, would you like to?", Caption,
                           TPromptKind::Information, TPromptButtons::YesNo);
    // The values are saved whatever the answers: a dialog kept open has them already.
    StoreControls();
    // `Net` is refreshed before saving, so the network code takes the new proxy settings even if
    // the write fails.
    FSettings.TakeOverNetSettings();
    try {
        FSettings.SaveDialogValues();
    } catch (const EError& e) {
        FPrompt("The settings could not be saved: " + e.Message(), Caption, TPromptKind::Error,
                TPromptButtons::Ok);
        // On a failed save, the dialog stays open and `OnApplied` is not raised, but `Values`
        // already holds the edited settings.
        return;
    }
    if (OnApplied)
        OnApplied();
    if (!keepOpen)
        accept();
}

// Any running search is stopped, and the saved values are reloaded into `Values` and `Net`. Then
// `OnPreview` is called with the saved values to undo the live preview. The skin is put back only
// if it changed since the dialog was shown; that call's error is ignored.
void Tconfig_form::CancelClick() {
    if (FSearch->Running())
        FSearch->Cancel();
    FSettings.LoadDialogValues();
    FSettings.TakeOverNetSettings();
    // What the dialog changed at once goes back too.
    if (OnPreview)
        OnPreview(FSettings.Values);
    if (FLastSkin != FSkinAtShow && OnSkinChosen) {
        QString error;
        OnSkinChosen(FSkinAtShow, error);
        ApplySkinColours();
    }
    // Refills the controls from the reloaded values before the dialog closes.
    LoadControls();
    QDialog::reject();
}

// The version is the three parts joined, such as "10" "01" "26" giving "100126", followed by the
// website. The percentages come from the platform resource probe.
void Tconfig_form::AboutClick() {
    const TResourceFigures r = TPlatformResourceProbe().GetSystemResources();
    const TConstants& c = FSettings.Const;
    FPrompt(
        QString("Sonavire\r\n\r\nVersion %1%2%3\r\n%4\r\n\r\nSystem = %5%\rUser = %6%\rGDI = %7%")
            .arg(c.versionMajor, c.versionMinor, c.versionRelease, c.website)
            .arg(r.System)
            .arg(r.User)
            .arg(r.GDI),
        "About", TPromptKind::Information, TPromptButtons::Ok);
}
