// The registry of users and the joined channels.

#include "chat/ircusers.h"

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

    // Only a-z fold: "[" and "{" are different characters here.
    users.Add(u"a[b", u"");
    EXPECT_FALSE(users.Contains(u"a{b"));
    EXPECT_TRUE(users.Contains(u"A[B"));

    TUser* ann = users.Add(u"ann", u"");
    users.Rename(u"ANN", u"anna");
    EXPECT_EQ(users.Find(u"anna"), ann);
    EXPECT_EQ(ann->Nick, "anna");
    EXPECT_FALSE(users.Contains(u"ann"));
    users.Rename(u"nobody", u"x"); // nothing happens
    EXPECT_FALSE(users.Contains(u"x"));
}

TEST(IrcChannels, NamesMembersFlagsAndReports) {
    TUsers users;
    QStringList reports;
    TChannels channels(users);
    TChannel* c = channels.Add("#Chat", [&](TChannel*, TChannelUpdateType t, TUser* u, int info) {
        reports << QString("%1 %2 %3").arg(int(t)).arg(u ? u->Nick : "-").arg(info);
    });
    EXPECT_EQ(channels.Find(u"#chat"), c);
    for (const char* name : {"@ann", "+bob", "carl", "@dave+", "@ann", "+", "@", ""})
        c->AddMember(QString::fromLatin1(name), {});
    ASSERT_EQ(c->Members().size(), 4u);
    const int flags[] = {1, 2, 0, 3};
    const char* nicks[] = {"ann", "bob", "carl", "dave"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->Members()[size_t(i)].Nick, nicks[i]);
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
