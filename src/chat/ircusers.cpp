#include "ircusers.h"

#include <algorithm>

namespace {

unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u - 'a' < 26u ? u - 32 : u;
}

bool IrcNameLess(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        x = char16_t(x - u'a') < 26 ? char16_t(x - 32) : x;
        y = char16_t(y - u'a') < 26 ? char16_t(y - 32) : y;
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// A user's channels in name order, copied: handling one may change the user's list.
std::vector<TChannel*> ChannelsOf(const TUser* user) {
    std::vector<TChannel*> channels = user->Channels;
    std::sort(channels.begin(), channels.end(), [](const TChannel* a, const TChannel* b) {
        return IrcNameLess(a->Name(), b->Name());
    });
    return channels;
}

void Forget(TUser* user, const TChannel* channel) {
    auto& list = user->Channels;
    list.erase(std::remove(list.begin(), list.end(), channel), list.end());
}

} // namespace

bool IrcSameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    const char* x = a.data();
    const char* y = b.data();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (x[i] != y[i] && Fold(x[i]) != Fold(y[i]))
            return false;
    return true;
}

size_t IrcNameHash(QByteArrayView name) {
    size_t h = 0xcbf29ce484222325ULL; // FNV-1a over the folded bytes
    for (char c : name)
        h = (h ^ Fold(c)) * 0x100000001b3ULL;
    return h ^ (h >> 32);
}

// ---- TUsers

TUser* TUsers::Add(QByteArrayView nick, QByteArrayView address) {
    if (const std::unique_ptr<TUser>* found = FUsers.Find(nick)) {
        TUser* user = found->get();
        ++user->RefCount;
        if (!address.isEmpty() && address != user->RawAddress)
            user->RawAddress = address.toByteArray();
        return user;
    }
    auto user = std::make_unique<TUser>();
    user->Name = nick.toByteArray();
    user->Nick = QString::fromUtf8(nick);
    user->RawAddress = address.toByteArray();
    TUser* added = user.get();
    FUsers.Insert(added->Name, std::move(user));
    return added;
}

void TUsers::Release(TUser* user) {
    if (!user)
        return;
    if (--user->RefCount > 0)
        return;
    if (const std::unique_ptr<TUser>* found = FUsers.Find(user->Name);
        found && found->get() == user)
        FUsers.Erase(user->Name);
}

TUser* TUsers::Find(QByteArrayView nick) const {
    const std::unique_ptr<TUser>* found = FUsers.Find(nick);
    return found ? found->get() : nullptr;
}

void TUsers::Rename(QByteArrayView oldNick, QByteArrayView newNick) {
    std::unique_ptr<TUser>* found = FUsers.Find(oldNick);
    if (!found)
        return;
    std::unique_ptr<TUser> user = std::move(*found);
    FUsers.Erase(oldNick);
    user->Name = newNick.toByteArray();
    user->Nick = QString::fromUtf8(newNick);
    // An entry already under the new nick is displaced (the server says the nick is this
    // user's now); its holders now hold this one.
    if (const std::unique_ptr<TUser>* displaced = FUsers.Find(newNick)) {
        user->RefCount += (*displaced)->RefCount;
        for (TChannel* channel : (*displaced)->Channels)
            if (std::find(user->Channels.begin(), user->Channels.end(), channel) ==
                user->Channels.end())
                user->Channels.push_back(channel);
        FUsers.Erase(newNick); // the key takes the new spelling
    }
    const QByteArray key = user->Name;
    FUsers.Insert(key, std::move(user));
}

// ---- TChannel

TChannel::TChannel(QString name, TUsers& users, TUpdateHandler handler)
    : FName(std::move(name)), FUsers(users), FHandler(std::move(handler)) {}

TChannel::~TChannel() {
    for (const TChannelMember& m : FMembers)
        if (TUser* user = FUsers.Find(m.Name)) {
            Forget(user, this);
            FUsers.Release(user);
        }
}

void TChannel::Report(TChannelUpdateType type, TUser* user, int info) {
    if (FHandler)
        FHandler(this, type, user, info);
}

void TChannel::SetTopic(const QString& topic) {
    FTopic = topic;
    Report(TChannelUpdateType::cuTopic);
}

void TChannel::SetModes(int modes) {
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
    const quint64* seq = FIndex.Find(nick);
    if (!seq)
        return -1;
    const auto at =
        std::lower_bound(FMembers.begin(), FMembers.end(), *seq,
                         [](const TChannelMember& m, quint64 seq) { return m.Seq < seq; });
    return int(at - FMembers.begin());
}

// The member takes the user's spelling of the nick; the user learns of the channel.
void TChannel::Append(TUser* user, int flags) {
    if (std::find(user->Channels.begin(), user->Channels.end(), this) == user->Channels.end())
        user->Channels.push_back(this);
    FMembers.push_back({user->Nick, flags, FNextSeq, user->Name});
    FIndex.Insert(user->Name, FNextSeq++);
}

TUser* TChannel::AddMember(QByteArrayView name, QByteArrayView address) {
    QByteArrayView nick = name;
    int flags = 0;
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
    if (nick.isEmpty() || IndexOfMember(nick) >= 0)
        return nullptr;
    TUser* user = FUsers.Add(nick, address);
    Append(user, flags);
    return user;
}

void TChannel::AddJoined(TUser* user) {
    if (!user || IndexOfMember(user->Name) >= 0)
        return;
    ++user->RefCount; // a member is held by its channel
    Append(user, 0);
    Report(TChannelUpdateType::cuJoin, user, int(FMembers.size()) - 1);
}

void TChannel::ChangeFlags(TUser* user, int flag, bool set) {
    const int i = user ? IndexOfMember(user->Name) : -1;
    if (i < 0)
        return;
    int& flags = FMembers[size_t(i)].Flags;
    flags = set ? flags | flag : flags & ~flag;
    Report(TChannelUpdateType::cuUserFlags, user, flags);
}

void TChannel::RenameMember(TUser* user, QByteArrayView newNick) {
    const int i = user ? IndexOfMember(user->Name) : -1;
    if (i < 0)
        return;
    TChannelMember& m = FMembers[size_t(i)];
    FIndex.Erase(m.Name);
    m.Name = newNick.toByteArray();
    m.Nick = QString::fromUtf8(newNick);
    FIndex.Insert(m.Name, m.Seq);
    Report(TChannelUpdateType::cuNick, user, i);
}

void TChannel::Remove(TUser* user, TChannelUpdateType type) {
    const int i = user ? IndexOfMember(user->Name) : -1;
    if (i < 0)
        return;
    FIndex.Erase(FMembers[size_t(i)].Name);
    FMembers.erase(FMembers.begin() + i);
    Forget(user, this);
    Report(type, user, i);
    FUsers.Release(user); // the channel's hold; the line being handled still holds it
}

// ---- TChannels

TChannel* TChannels::Add(const QString& name, TChannel::TUpdateHandler handler) {
    const QByteArray key = name.toUtf8();
    FChannels.Erase(key); // a listed one is replaced, under the name as now given
    auto channel = std::make_unique<TChannel>(name, FUsers, std::move(handler));
    TChannel* added = channel.get();
    FChannels.Insert(key, std::move(channel));
    return added;
}

void TChannels::Remove(QByteArrayView name) {
    FChannels.Erase(name);
}

TChannel* TChannels::Find(QByteArrayView name) const {
    const std::unique_ptr<TChannel>* found = FChannels.Find(name);
    return found ? found->get() : nullptr;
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
    FChannels.ForEach(
        [&](const QByteArray&, const std::unique_ptr<TChannel>& c) { all.push_back(c.get()); });
    std::sort(all.begin(), all.end(), [](const TChannel* a, const TChannel* b) {
        return IrcNameLess(a->Name(), b->Name());
    });
    return all;
}
