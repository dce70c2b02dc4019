// What an IRC server sends: split into lines, parsed, and handled by an engine with its
// registry (not connected: what it would send is refused), and a file offer read from a CTCP
// query.

#include "chat/dccoffer.h"
#include "chat/ircclient.h"
#include "fuzzinput.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv); // the engine's socket wants an application
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    TIRCClient irc;
    irc.SetNick("me");
    irc.Server = ""; // no address: Connect fails at once but takes "me" as the current nick
    irc.Connect();
    irc.HandleLine(":me!u@h JOIN #c"); // a joined channel for the lines to act on
    irc.HandleLine(":s 353 me = #c :@ann +bob carl me");
    TIrcLineSplitter lines;
    for (QByteArrayView chunk = in.Chunk(); !chunk.isEmpty(); chunk = in.Chunk()) {
        lines.Feed(chunk);
        while (const std::optional<QByteArray> line = lines.Next()) {
            irc.HandleLine(*line);
            const TIrcLine parsed = ParseIrcLine(*line);
            (void)ReadDccOffer(parsed.Slot(2).toString(), parsed.Slot(3).toString());
        }
    }
    // The registry holds together: every member is a known user, and every channel a member's
    // user names is one still joined.
    const std::vector<TChannel*> channels = irc.Channels().All();
    for (const TChannel* channel : channels)
        for (const TChannelMember& member : channel->Members()) {
            const TUser* user = irc.Users().Find(member.NameBytes());
            if (!user || user->RefCount < 1)
                std::abort();
            for (const TMembership& m : user->Memberships)
                if (std::find(channels.begin(), channels.end(), m.Channel) == channels.end())
                    std::abort();
        }
    return 0;
}
