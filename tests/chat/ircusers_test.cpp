// The registry of users and the joined channels.

#include "chat/ircusers.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(IrcUsers, ReferencesAndCaseInsensitiveLookups) {
    TUsers users;
    TUser* bob = users.Add(u"bob", u"b@host");
    EXPECT_EQ(users.Add(u"BOB", u""), bob); // a second reference
    EXPECT_EQ(bob->RefCount, 2);
    EXPECT_EQ(bob->Address(), "b@host"); // an empty address keeps the stored one
    users.Add(u"Bob", u"b@other");
    EXPECT_EQ(bob->Address(), "b@other");
    EXPECT_EQ(users.Find(u"bOb"), bob);
    EXPECT_EQ(users.Find(u"b\u00f6"), nullptr);
    users.Release(bob);
    users.Release(bob);
    EXPECT_TRUE(users.Contains(u"bob"));
    users.Release(bob);
    EXPECT_FALSE(users.Contains(u"bob"));

    // Every length around the word size and the inline room, a change in the last byte, the
    // middle one or the first: the stored address is exactly the last one given.
    for (int length = 2; length <= 70; ++length) {
        QByteArray address(length, 'a');
        users.Add(QByteArrayView("carl"), address);
        for (int at : {length - 1, length / 2, 0}) {
            QByteArray changed = address;
            changed[at] = 'b';
            TUser* carl = users.Add(QByteArrayView("carl"), changed);
            ASSERT_EQ(carl->AddressBytes(), changed) << length << " " << at;
            users.Add(QByteArrayView("carl"), address.first(length - 1));
            ASSERT_EQ(carl->AddressBytes(), address.first(length - 1)) << length << " " << at;
            users.Add(QByteArrayView("carl"), address);
            ASSERT_EQ(carl->AddressBytes(), address) << length << " " << at;
        }
    }

    // Only a-z fold: "[" and "{" are different characters here.
    users.Add(u"a[b", u"");
    EXPECT_FALSE(users.Contains(u"a{b"));
    EXPECT_TRUE(users.Contains(u"A[B"));

    TUser* ann = users.Add(u"ann", u"");
    users.Rename(u"ANN", u"anna");
    EXPECT_EQ(users.Find(u"anna"), ann);
    EXPECT_EQ(ann->Nick(), "anna");
    EXPECT_FALSE(users.Contains(u"ann"));
    users.Rename(u"nobody", u"x"); // nothing happens
    EXPECT_FALSE(users.Contains(u"x"));
}

TEST(IrcChannels, NamesMembersFlagsAndReports) {
    TUsers users;
    QStringList reports;
    TChannels channels(users);
    TChannel* c = channels.Add("#Chat", [&](TChannel*, TChannelUpdateType t, TUser* u, int info) {
        reports << QString("%1 %2 %3").arg(int(t)).arg(u ? u->Nick() : "-").arg(info);
    });
    EXPECT_EQ(channels.Find(u"#chat"), c);
    for (const char* name : {"@ann", "+bob", "carl", "@dave+", "@ann", "+", "@", ""})
        c->AddMember(QString::fromLatin1(name), {});
    ASSERT_EQ(c->Members().size(), 4u);
    const int flags[] = {1, 2, 0, 3};
    const char* nicks[] = {"ann", "bob", "carl", "dave"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->Members()[size_t(i)].Nick(), nicks[i]);
        EXPECT_EQ(c->Members()[size_t(i)].Flags, flags[i]);
    }
    EXPECT_TRUE(reports.isEmpty()); // names are reported once by the engine
    EXPECT_EQ(c->IndexOfMember(u"BOB"), 1);

    TUser* bob = users.Find(u"bob");
    c->SetOp(bob);
    c->ClearVoice(bob);
    c->RenameMember(bob, u"robert");
    users.Rename(u"bob", u"robert"); // as the engine does
    EXPECT_EQ(reports, (QStringList{"2 bob 3", "2 bob 1", "4 bob 1"}));
    EXPECT_EQ(c->Members()[1].Flags, 1);
    // Nicks are kept as bytes, inside the row and the entry when short: past that room and back,
    // and one that is not ASCII, the row and the entry read the nick last given.
    for (const QString& nick : {QString("robert"), QString(40, u'r'), QString("rob"),
                                QString::fromUtf8("bj\xc3\xb8rn")}) {
        const QString old = bob->Nick();
        c->RenameMember(bob, nick);
        users.Rename(old, nick);
        EXPECT_EQ(c->Members()[1].Nick(), nick);
        EXPECT_EQ(bob->Nick(), nick);
        EXPECT_EQ(users.Find(nick), bob);
        EXPECT_EQ(c->IndexOfMember(nick), 1) << nick.toStdString();
    }
    EXPECT_EQ(c->IndexOfMember(u"BJ\u00f8RN"), 1);
    EXPECT_EQ(c->IndexOfMember(u"BJ\u00d8RN"), -1); // only a-z fold

    // Members hold their users; a removed member is let go.
    TUser* carl = users.Find(u"carl");
    users.Add(u"carl", u""); // the line being handled
    c->RemoveQuit(carl);
    EXPECT_EQ(carl->RefCount, 1);
    users.Release(carl);
    EXPECT_FALSE(users.Contains(u"carl"));

    // Adding a listed channel replaces it with an empty one, and its members go.
    TChannel* again = channels.Add("#CHAT", nullptr);
    EXPECT_TRUE(again->Members().empty());
    EXPECT_EQ(channels.Count(), 1u);
    EXPECT_EQ(users.Count(), 0u) << "members of the replaced channel were not released";
}

} // namespace

namespace {

// Every pair of byte values, at the start, in the middle and at the end of a name, gives the
// same key exactly when a-z folded to A-Z makes the bytes equal.
TEST(IrcNames, EveryByteFoldsOnlyFromLowerToUpperCase) {
    const auto fold = [](int b) { return b >= 'a' && b <= 'z' ? b - 32 : b; };
    const int length = 5;
    for (const int at : {0, length / 2, length - 1}) {
        QByteArray a(length, 'q'), b(length, 'Q');
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 256; ++y) {
                a[at] = char(x);
                b[at] = char(y);
                ASSERT_EQ(IrcNameKey(a) == IrcNameKey(b), fold(x) == fold(y))
                    << at << " " << x << " " << y;
            }
    }
    EXPECT_NE(IrcNameKey("nick"), IrcNameKey("nick "));
    EXPECT_EQ(IrcNameKey({}), IrcNameKey(""));
}

// Members leave from anywhere and come back at the end: every member is found at its place in
// the list, and one who left at none. Looked for at uneven times, so that a member's row has
// moved by anything from none to many places since it was last found.
TEST(IrcChannels, EveryMemberIsFoundAtItsPlaceAsMembersComeAndGo) {
    TUsers users;
    TChannels channels(users);
    TChannel* c = channels.Add("#c", nullptr);
    QRandomGenerator rng(5);
    QStringList gone;
    for (int step = 0; step < 3000; ++step) {
        const QString nick = QString("n%1").arg(rng.bounded(300));
        if (TUser* user = users.Find(nick); user && c->IndexOf(user) >= 0 && rng.bounded(2)) {
            users.Add(nick, u""); // the line being handled holds the user
            c->RemoveParted(user);
            users.Release(user);
            gone << nick;
        } else if (!user) {
            c->AddMember(nick, u"");
            gone.removeAll(nick);
        }
        if (step % 97 == 0 || step % 13 == 0 || step == 2999) {
            const auto& members = c->Members();
            for (size_t i = 0; i < members.size(); ++i)
                ASSERT_EQ(c->IndexOfMember(members[i].Nick()), int(i)) << "step " << step;
            for (const QString& nick : gone)
                ASSERT_EQ(c->IndexOfMember(nick), -1) << nick.toStdString();
        }
    }
}

// A line that is not UTF-8 is read as Windows-1252; its nick is found by the decoded name.
TEST(IrcUsers, NamesFromWindows1252LinesAreFoundByTheirText) {
    TUsers users;
    users.Add(QString::fromUtf8("J\u00f6rg"), u"j@h");
    EXPECT_NE(users.Find(QByteArray("J\xc3\xb6rg")), nullptr);
    EXPECT_NE(users.Find(u"j\u00f6RG"), nullptr); // a-z fold, the umlaut stays itself
    EXPECT_EQ(users.Find(u"J\u00d6rg"), nullptr);
}

} // namespace
