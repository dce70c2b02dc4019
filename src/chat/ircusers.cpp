/*
 * Tracks who is in which channel on the current connection. A registry keyed by IrcNameKey holds
 * reference-counted users, and each channel keeps an ordered member list while each user keeps the
 * channels that list it; Append, Forget and Remove keep both sides in step. Each membership owns
 * one reference, taken by TUsers::Add in AddMember or explicitly in AddJoined, and given back by
 * Remove or ReleaseMembers. TChannels owns the channels by folded name. While it is held, a
 * dropped channel is retired (members released, Gone set) but kept allocated until the last
 * Unhold.
 */
#include "ircusers.h"

#include <algorithm>
#include <utility>

namespace {

// Only the 26 ASCII lowercase letters change, so UTF-8 bytes of 0x80 and above compare exactly;
// for example, 'q' becomes 'Q' and '[' is left as it is.
char Fold(char c) {
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

// Lengths are compared first, so "Ann" and "aNN" match but "Ann" and "Anne" stop before any byte
// is read.
bool SameName(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Fold(x) == Fold(y); });
}

// A user's channels in name order, copied: handling one may change the user's list.
std::vector<TChannel*> ChannelsOf(const TUser* user) {
    std::vector<TChannel*> channels;
    for (const TMembership& m : user->Memberships)
        channels.push_back(m.Channel);
    // The sort is by folded key, so the order matches the std::map in TChannels and All(): "#b"
    // comes after "#A".
    std::sort(channels.begin(), channels.end(), [](const TChannel* a, const TChannel* b) {
        return IrcNameKey(a->Name().toUtf8()) < IrcNameKey(b->Name().toUtf8());
    });
    return channels;
}

bool IsMemberOf(const TUser* user, const TChannel* channel) {
    return std::any_of(user->Memberships.begin(), user->Memberships.end(),
                       [channel](const TMembership& m) { return m.Channel == channel; });
}

void Forget(TUser* user, const TChannel* channel) {
    // Every membership naming the channel goes, duplicates included.
    std::erase_if(user->Memberships,
                  [channel](const TMembership& m) { return m.Channel == channel; });
}

} // namespace

// Example: "#Foo" gives "#FOO"; "#foo" gives the same key, so both names find one entry.
QByteArray IrcNameKey(QByteArrayView name) {
    QByteArray key = name.toByteArray();
    std::transform(key.begin(), key.end(), key.begin(), Fold);
    return key;
}

// ---- TUsers

TUser* TUsers::Add(QByteArrayView nick, QByteArrayView address) {
    // operator[] inserts an empty slot for an unknown key, and the branch below fills it, so one
    // lookup serves both cases.
    std::unique_ptr<TUser>& entry = FUsers[IrcNameKey(nick)];
    if (entry) {
        // A known nick keeps its first spelling; only the count and, when given, the address
        // change.
        ++entry->RefCount;
        if (!address.isEmpty())
            entry->RawAddress = address.toByteArray();
        return entry.get();
    }
    // A fresh TUser starts with RefCount 1, so each Add, new or repeated, stands for exactly one
    // reference.
    entry = std::make_unique<TUser>();
    entry->Name = nick.toByteArray();
    entry->RawAddress = address.toByteArray();
    return entry.get();
}

void TUsers::Release(TUser* user) {
    // A null user is ignored; an entry is only erased when its count reaches zero.
    if (!user || --user->RefCount > 0)
        return;
    const auto found = FUsers.find(IrcNameKey(user->Name));
    // Only the very object is erased, so a different entry that now sits under the same key is
    // left alone.
    if (found != FUsers.end() && found->second.get() == user)
        FUsers.erase(found);
}

TUser* TUsers::Find(QByteArrayView nick) const {
    const auto found = FUsers.find(IrcNameKey(nick));
    return found != FUsers.end() ? found->second.get() : nullptr;
}

void TUsers::Rename(QByteArrayView oldNick, QByteArrayView newNick) {
    // Extracting takes the entry out of the map before the new key is looked up. A change of case
    // only, such as "ann" to "Ann", therefore finds an empty slot and simply reinserts under the
    // new spelling.
    auto node = FUsers.extract(IrcNameKey(oldNick));
    if (node.empty())
        return;
    std::unique_ptr<TUser> user = std::move(node.mapped());
    user->Name = newNick.toByteArray();
    std::unique_ptr<TUser>& entry = FUsers[IrcNameKey(newNick)];
    // An entry already under the new nick is displaced (the server says the nick is this
    // user's now); its holders now hold this one.
    if (entry) {
        // Example: the renamed user held 2 and the displaced one 3, so the merged user holds 5.
        // The displaced object is destroyed by the assignment below.
        user->RefCount += entry->RefCount;
        for (const TMembership& m : entry->Memberships)
            if (!IsMemberOf(user.get(), m.Channel))
                user->Memberships.push_back(m);
    }
    entry = std::move(user);
}

// ---- TChannel

TChannel::TChannel(QString name, TUsers& users, TUpdateHandler handler)
    : FName(std::move(name)), FUsers(users), FHandler(std::move(handler)) {}

TChannel::~TChannel() {
    ReleaseMembers();
}

void TChannel::ReleaseMembers() {
    // The list is emptied before any user is touched, so nothing done during the loop sees the old
    // rows. A member whose nick the registry no longer finds is skipped.
    const std::vector<TChannelMember> members = std::exchange(FMembers, {});
    for (const TChannelMember& m : members)
        if (TUser* user = FUsers.Find(m.NameBytes())) {
            Forget(user, this);
            FUsers.Release(user);
        }
}

void TChannel::Report(TChannelUpdateType type, TUser* user, int info) {
    // The meaning of info depends on the update type: a row index for join, nick and removals, and
    // the new flags for cuUserFlags.
    if (FHandler)
        FHandler(this, type, user, info);
}

void TChannel::SetTopic(const QString& topic) {
    FTopic = topic;
    Report(TChannelUpdateType::cuTopic);
}

void TChannel::SetModes(int modes) {
    // Only the low eight bits are kept; for example, 0x1FF becomes 0xFF.
    FModes = modes & 0xFF;
    Report(TChannelUpdateType::cuModes);
}

void TChannel::SetLimit(int limit) {
    FLimit = limit;
    Report(TChannelUpdateType::cuModes);
}

void TChannel::SetKey(const QString& key) {
    FKey = key;
    Report(TChannelUpdateType::cuModes);
}

int TChannel::IndexOfMember(QByteArrayView nick) const {
    return IndexOf(FUsers.Find(nick));
}

int TChannel::IndexOf(const TUser* user) const {
    // A member needs both a membership on the user and a row whose name matches the user's current
    // name, ignoring case.
    if (!user || !IsMemberOf(user, this))
        return -1;
    const auto row =
        std::find_if(FMembers.begin(), FMembers.end(),
                     [user](const TChannelMember& m) { return SameName(m.Name, user->Name); });
    return row == FMembers.end() ? -1 : int(row - FMembers.begin());
}

// A user not listed yet: the member takes the user's spelling of the nick, and the user
// learns of the channel.
void TChannel::Append(TUser* user, int flags) {
    user->Memberships.push_back({this});
    FMembers.push_back({user->Name, flags});
}

TUser* TChannel::AddMember(QByteArrayView name, QByteArrayView address) {
    QByteArrayView nick = name;
    int flags = 0;
    // Examples: "@dave+" gives op and voice for "dave", and "+bob" gives voice. A trailing '+' is
    // only stripped after '@', so "+bob+" keeps the nick "bob+".
    if (nick.startsWith('@')) {
        flags = MemberOp;
        nick = nick.sliced(1);
        if (nick.endsWith('+')) {
            flags |= MemberVoice;
            nick.chop(1);
        }
    } else if (nick.startsWith('+')) {
        flags = MemberVoice;
        nick = nick.sliced(1);
    }
    // Duplicates and empty names return before TUsers::Add, so they take no reference.
    if (nick.isEmpty() || IndexOfMember(nick) >= 0)
        return nullptr;
    TUser* user = FUsers.Add(nick, address);
    Append(user, flags);
    return user;
}

void TChannel::AddJoined(TUser* user) {
    if (!user || IndexOf(user) >= 0)
        return;
    ++user->RefCount; // a member is held by its channel
    Append(user, 0);
    // info is the new member's row, always the last one.
    Report(TChannelUpdateType::cuJoin, user, int(FMembers.size()) - 1);
}

void TChannel::ChangeFlags(TUser* user, int flag, bool set) {
    const int i = IndexOf(user);
    if (i < 0)
        return;
    int& flags = FMembers[size_t(i)].Flags;
    // Example: flags 2 with MemberOp set give 3; clearing MemberVoice from 3 gives 1.
    flags = set ? flags | flag : flags & ~flag;
    Report(TChannelUpdateType::cuUserFlags, user, flags);
}

void TChannel::RenameMember(TUser* user, QByteArrayView newNick) {
    // The row is found by matching the user's current Name, so this must run before TUsers::Rename
    // changes it, except for a change of case only.
    const int i = IndexOf(user);
    if (i < 0)
        return;
    FMembers[size_t(i)].Name = newNick.toByteArray();
    Report(TChannelUpdateType::cuNick, user, i);
}

void TChannel::Remove(TUser* user, TChannelUpdateType type) {
    const int i = IndexOf(user);
    if (i < 0)
        return;
    FMembers.erase(FMembers.begin() + i);
    Forget(user, this);
    // The handler runs after the row is gone but before the reference is released, with i as the
    // row the user had.
    Report(type, user, i);
    FUsers.Release(user); // the channel's hold; the line being handled still holds it
}

// ---- TChannels

TChannel* TChannels::Add(const QString& name, TChannel::TUpdateHandler handler) {
    const QByteArray key = IrcNameKey(name.toUtf8());
    // A channel already listed under the same folded key is dropped first, so it is retired if a
    // hold is active.
    Remove(key); // a listed one is replaced, under the name as now given
    auto channel = std::make_unique<TChannel>(name, FUsers, std::move(handler));
    TChannel* added = channel.get();
    FChannels[key] = std::move(channel);
    return added;
}

void TChannels::Remove(QByteArrayView name) {
    auto node = FChannels.extract(IrcNameKey(name));
    if (!node.empty())
        Drop(std::move(node.mapped()));
}

void TChannels::Clear() {
    // The list is empty before any channel is dropped.
    auto all = std::exchange(FChannels, {});
    for (auto& [key, channel] : all)
        Drop(std::move(channel));
}

void TChannels::Drop(std::unique_ptr<TChannel> channel) {
    // The channel is destroyed when the parameter goes out of scope, and its destructor releases
    // the members.
    if (FHolds == 0)
        return; // destroyed here
    channel->Retire();
    FGone.push_back(std::move(channel));
}

void TChannels::Unhold() {
    // Holds nest: retired channels are freed only when the outermost hold ends.
    if (--FHolds == 0)
        FGone.clear();
}

TChannel* TChannels::Find(QByteArrayView name) const {
    const auto found = FChannels.find(IrcNameKey(name));
    return found != FChannels.end() ? found->second.get() : nullptr;
}

void TChannels::RenameMember(TUser* user, QByteArrayView newNick) {
    if (user)
        for (TChannel* channel : ChannelsOf(user))
            channel->RenameMember(user, newNick);
}

void TChannels::RemoveQuit(TUser* user) {
    if (user)
        for (TChannel* channel : ChannelsOf(user))
            channel->RemoveQuit(user);
}

std::vector<TChannel*> TChannels::All() const {
    std::vector<TChannel*> all;
    for (const auto& [key, channel] : FChannels)
        all.push_back(channel.get());
    return all;
}
