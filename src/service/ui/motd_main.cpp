/*
 * Fetches the message of the day over HTTP, shows its body in a read-only browser pane and applies
 * the settings its header pushes. The constructor wires the HTTP client's document callbacks to
 * collect the reply into a memory buffer capped at MaxReplyBytes, and a datagram on the report
 * socket goes to the same HandleReply. HandleReply compares the reply's check number with the
 * stored "motdck" value to decide whether to raise the window, renders rich or plain text, and
 * then writes the accepted pushed settings and calls the main window's callbacks. SendTimeReport
 * builds run and visible times from tick counts and sends them as one datagram.
 */
#include "motd_main.h"

#include "core/error.h"
#include "core/netutils.h"
#include "core/trace.h"
#include "core/ui/urlopen.h"
#include "service/motd.h"
#include "service/rtftext.h"
#include "settings/settingsstore.h"

#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The most of a message's text the pane shows, and the most of a reply read: the rest of a
// longer one is dropped (an endless reply would otherwise fill the memory).
constexpr qsizetype MaxShownText = 64 * 1024;
// 1 << 20 is 1 MiB; it caps the HTTP body, and shifting it right by 20 gives the "1" in the
// console message.
constexpr qint64 MaxReplyBytes = 1 << 20;

// Plain text with its web addresses made links, as a rich-edit pane detects them.
QString PlainWithLinks(const QString& text) {
    static const QRegularExpression url(
        R"(\b((?:https?|ftp|mailto|sonavire):[^\s<>"]+|www\.[^\s<>"]+))");
    QString html;
    qsizetype at = 0;
    const auto escaped = [](QStringView t) { return t.toString().toHtmlEscaped(); };
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += escaped(QStringView(text).sliced(at, m.capturedStart() - at));
        const QString link = m.captured(1);
        const QString target = link.startsWith("www.") ? "http://" + link : link;
        html += "<a href=\"" + target.toHtmlEscaped() + "\">" + link.toHtmlEscaped() + "</a>";
        at = m.capturedEnd();
    }
    html += escaped(QStringView(text).sliced(at));
    // pre-wrap keeps the message's line breaks and runs of spaces, which HTML would otherwise
    // collapse.
    return "<p style=\"margin:0; white-space:pre-wrap\">" + html + "</p>";
}

} // namespace

Tmotd_form::Tmotd_form(TSettingsStore& settings, QWidget* owner)
    : QWidget(owner), FSettings(settings) {
    setWindowTitle("News");
    resize(426, 249);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    motd_text = new QTextBrowser(this);
    motd_text->setObjectName("motd_text");
    motd_text->setReadOnly(true);
    // The pane never navigates by itself: each click goes through anchorClicked to OpenRedirect
    // with the settings.
    motd_text->setOpenLinks(false);
    motd_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(motd_text);
    connect(motd_text, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { OpenRedirect(FSettings, link.toString(), 5, Opener); });

    Httpmotdcli.MaxBodyBytes = MaxReplyBytes;
    // Each document gets a fresh buffer, which OnDocEnd reads and then releases.
    Httpmotdcli.OnDocBegin = [this](THttpCli* h) {
        FStream = std::make_unique<QBuffer>();
        FStream->open(QIODevice::WriteOnly);
        h->ReceiveStream = FStream.get();
    };
    Httpmotdcli.OnDocEnd = [this](THttpCli* h) {
        h->ReceiveStream = nullptr;
        // No buffer means no document began, so there is nothing to handle.
        if (!FStream)
            return;
        // Only the first ReceivedCount bytes of the buffer are taken as the reply.
        const QByteArray text = FStream->data().left(h->ReceivedCount);
        FStream.reset();
        if (h->Truncated)
            ConsoleWrite("The message of the day is longer than " +
                             QString::number(MaxReplyBytes >> 20) + " MiB: the rest is dropped",
                         ErrOut);
        // Only a 2xx reply is parsed; any other status is written to the console, and the window
        // and settings stay as they were.
        if (h->StatusCode >= 200 && h->StatusCode < 300)
            HandleReply(text);
        else
            ConsoleWrite("No message of the day: the service answered " +
                             QString::number(h->StatusCode),
                         PerfOut);
    };
    // A datagram on the report's socket counts as a reply too.
    UDPmotdcli.OnData = [this](TUDPClient* client, QUdpSocket*) {
        const QByteArray datagram = client->Read();
        // An empty datagram is ignored.
        if (!datagram.isEmpty())
            HandleReply(datagram);
    };
}

Tmotd_form::~Tmotd_form() = default;

void Tmotd_form::Request() {
    TMotdRequest r;
    r.VersionUniqueId = FSettings.Const.versionuniqueid;
    r.ProductCode = FSettings.Const.productcode;
    r.Email = FSettings.Values.email;
    r.Code = FSettings.Code;
    r.DistCode = FSettings.DistCode;
    r.NotifyNewVersions = FSettings.Values.notify_box;
    r.RealName = FSettings.Values.realname;
    r.Age = FSettings.Values.age;
    r.Zip = FSettings.Values.zip;
    r.ProductId = FSettings.Const.productid;
    try {
        Httpmotdcli.URL = MotdRequestAddress(FSettings.MotdURL(), r);
        // Cleared so that no stale stream is written to before OnDocBegin supplies a fresh buffer.
        Httpmotdcli.ReceiveStream = nullptr;
        FSettings.SetHttpProxy(Httpmotdcli);
        Httpmotdcli.GetAsync();
    } catch (const EError& e) {
        // The address carries personal details: it is not written to the console.
        ConsoleWrite("No message of the day: " + e.Message(), PerfOut);
    }
}

void Tmotd_form::HandleReply(const QByteArray& text) {
    const TMotdReply reply = ParseMotdReply(text);
    Header = reply.Header;
    const QString check = QString::number(reply.Check);
    // The check differs only from a message not seen before: it raises the window (undocked) or
    // brings the tab forward (docked), then is stored so the same message raises nothing again.
    if (check != FSettings.ReadSetting("motdck")) {
        if (!isVisible() && AutoShow && !Docked)
            show();
        if (Docked && OnBringToFront)
            OnBringToFront();
        FSettings.RememberSetting("motdck", check);
    }
    // With AutoShow and undocked, the window is shown on every reply, whatever the check.
    if (AutoShow && !Docked)
        show();
    // A news message is short: an enormous one is shown in part, so the window never stalls.
    const bool cut = reply.Body.size() > MaxShownText;
    const QString body = cut ? reply.Body.left(MaxShownText) : reply.Body;
    QString html = reply.RichText ? RtfToHtml(body.toUtf8()) : PlainWithLinks(body);
    if (cut)
        html += "<p><i>The message is longer than " + QString::number(MaxShownText / 1024) +
                " KiB: the rest is not shown.</i></p>";
    motd_text->setHtml(html);
    // A reply without a header pushes nothing, and none of the callbacks below are called.
    if (Header.isEmpty())
        return;
    const TPushedSettings pushed = PushedSettings(Header);
    if (!pushed.Refused.isEmpty()) {
        // Named once each; a reply of thousands of names is cut short on the console.
        constexpr qsizetype MaxNamed = 20;
        // With 25 refused names, the first 20 are joined and " and 5 more" is added.
        QString names = pushed.Refused.mid(0, MaxNamed).join(", ");
        if (pushed.Refused.size() > MaxNamed)
            names += " and " + QString::number(pushed.Refused.size() - MaxNamed) + " more";
        ConsoleWrite("The message of the day may not set: " + names, ErrOut);
    }
    std::vector<std::pair<QString, QString>> values;
    for (const TPushedSetting& s : pushed.Accepted)
        values.emplace_back(s.Name, s.Value);
    try {
        // When the header offers an update, the offer's value names go along with the values. A
        // failed write is only reported: the pushed values are still read again and the callbacks
        // still run.
        FSettings.WriteSettings(values, pushed.HasOffer ? UpdateOfferValueNames() : QStringList());
    } catch (const EError& e) {
        ConsoleWrite(e.Message(), ErrOut);
    }
    FSettings.ReadPushedValues();
    if (OnPushedValues)
        OnPushedValues();
    if (pushed.OffersUpdate && OnUpdateOffer)
        OnUpdateOffer();
}

void Tmotd_form::SendTimeReport() {
    const int64_t now = TickCount();
    const int64_t run = now - FSettings.RunStartTick;
    // Visible time is the stored total plus the stretch since LastRestoreTick, which counts only
    // when that tick is not 0.
    const int64_t visible = FSettings.VisibleTime +
                            (FSettings.LastRestoreTick != 0 ? now - FSettings.LastRestoreTick : 0);
    if (run < 0 || visible < 0)
        return; // the clock went wrong: no report
    UDPmotdcli.Host = FSettings.TimeReportHost();
    UDPmotdcli.Port = FSettings.TimeReportPort();
    // Opening or writing the socket throws EError; it is reported at PerfOut level and nothing is
    // sent.
    try {
        UDPmotdcli.Open();
        UDPmotdcli.Write(TimeReportDatagram(FSettings.Const.versionuniqueid,
                                            FSettings.Const.productcode, FSettings.Code, run,
                                            visible));
    } catch (const EError& e) {
        ConsoleWrite("No usage report: " + e.Message(), PerfOut);
    }
}
