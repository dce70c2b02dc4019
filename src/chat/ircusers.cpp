#include "ircusers.h"

#include <algorithm>

QString IrcFold(QStringView name) {
    QString folded = name.toString();
    for (QChar& c : folded)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return folded;
}

bool IrcSameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    if (a == b)
        return true; // the usual case, compared fast
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = QChar(x.unicode() - 32);
        if (y >= u'a' && y <= u'z')
            y = QChar(y.unicode() - 32);
        if (x != y)
            return false;
    }
    return true;
}

size_t TIrcNameHash::operator()(QStringView name) const noexcept {
    size_t h = 0;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        h = h * 31 + (char16_t(u - u'a') < 26 ? u - 32 : u); // a-z hash as A-Z
    }
    return h ^ (h >> 29);
}

// ---- TUsers

TUser* TUsers::Add(QStringView nick, QStringView address) {
    if (const auto it = FUsers.find(nick); it != FUsers.end()) {
        TUser* user = it->second.get();
        ++user->RefCount;
        if (!address.isEmpty() && address != user->Address)
            user->Address = address.toString();
        return user;
    }
    auto user = std::make_unique<TUser>();
    user->Nick = nick.toString();
    user->Address = address.toString();
    TUser* added = user.get();
    FUsers.emplace(added->Nick, std::move(user));
    return added;
}

void TUsers::Release(TUser* user) {
    if (!user)
        return;
    if (--user->RefCount > 0)
        return;
    if (const auto it = FUsers.find(user->Nick); it != FUsers.end() && it->second.get() == user) {
        FUsers.erase(it);
        return;
    }
    for (auto it = FUsers.begin(); it != FUsers.end(); ++it)
        if (it->second.get() == user) {
            FUsers.erase(it);
            return;
        }
}

TUser* TUsers::Find(QStringView nick) const {
    const auto it = FUsers.find(nick);
    return it == FUsers.end() ? nullptr : it->second.get();
}

void TUsers::Rename(QStringView oldNick, QStringView newNick) {
    const auto it = FUsers.find(oldNick);
    if (it == FUsers.end())
        return;
    std::unique_ptr<TUser> user = std::move(it->second);
    FUsers.erase(it);
    user->Nick = newNick.toString();
    // An entry already under the new nick is displaced (the server says the nick is this
    // user's now); its holders now hold this one.
    if (const auto displaced = FUsers.find(newNick); displaced != FUsers.end()) {
        user->RefCount += displaced->second->RefCount;
        FUsers.erase(displaced); // the key takes the new spelling
    }
    QString key = user->Nick;
    FUsers.emplace(std::move(key), std::move(user));
}

// ---- TChannel

TChannel::TChannel(QString name, TUsers& users, TUpdateHandler handler)
    : FName(std::move(name)), FUsers(users), FHandler(std::move(handler)) {}

TChannel::~TChannel() {
    for (const TChannelMember& m : FMembers)
        FUsers.Release(FUsers.Find(m.Nick));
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

int TChannel::IndexOfMember(QStringView nick) const {
    const auto it = FIndex.find(nick);
    return it == FIndex.end() ? -1 : it->second;
}

TUser* TChannel::AddMember(QStringView name, QStringView address) {
    QStringView nick = name;
    int flags = 0;
    if (nick.startsWith(u'@')) {
        flags = MemberOp;
        nick = nick.mid(1);
        if (nick.endsWith(u'+')) {
            flags |= MemberVoice;
            nick.chop(1);
        }
    } else if (nick.startsWith(u'+')) {
        flags = MemberVoice;
        nick = nick.mid(1);
    }
    if (nick.isEmpty() || IndexOfMember(nick) >= 0)
        return nullptr;
    TUser* user = FUsers.Add(nick, address);
    FMembers.push_back({nick.toString(), flags});
    FIndex.emplace(FMembers.back().Nick, int(FMembers.size()) - 1);
    return user;
}

void TChannel::AddJoined(TUser* user) {
    if (!user || IndexOfMember(user->Nick) >= 0)
        return;
    FUsers.Add(user->Nick, {}); // a member is held by its channel
    FMembers.push_back({user->Nick, 0});
    FIndex.emplace(user->Nick, int(FMembers.size()) - 1);
    Report(TChannelUpdateType::cuJoin, user, int(FMembers.size()) - 1);
}

void TChannel::ChangeFlags(TUser* user, int flag, bool set) {
    const int i = user ? IndexOfMember(user->Nick) : -1;
    if (i < 0)
        return;
    int& flags = FMembers[size_t(i)].Flags;
    flags = set ? flags | flag : flags & ~flag;
    Report(TChannelUpdateType::cuUserFlags, user, flags);
}

void TChannel::RenameMember(TUser* user, QStringView newNick) {
    const int i = user ? IndexOfMember(user->Nick) : -1;
    if (i < 0)
        return;
    TChannelMember& m = FMembers[size_t(i)];
    FIndex.erase(m.Nick);
    m.Nick = newNick.toString();
    FIndex[m.Nick] = i;
    Report(TChannelUpdateType::cuNick, user, i);
}

void TChannel::Remove(TUser* user, TChannelUpdateType type) {
    const int i = user ? IndexOfMember(user->Nick) : -1;
    if (i < 0)
        return;
    FIndex.erase(FMembers[size_t(i)].Nick);
    FMembers.erase(FMembers.begin() + i);
    for (size_t k = size_t(i); k < FMembers.size(); ++k)
        FIndex[FMembers[k].Nick] = int(k); // those after it moved up
    Report(type, user, i);
    FUsers.Release(user); // the channel's hold; the line being handled still holds it
}

// ---- TChannels

TChannel* TChannels::Add(const QString& name, TChannel::TUpdateHandler handler) {
    FChannels.erase(name); // a listed one is replaced, under the name as now given
    auto channel = std::make_unique<TChannel>(name, FUsers, std::move(handler));
    TChannel* added = channel.get();
    FChannels.emplace(name, std::move(channel));
    return added;
}

void TChannels::Remove(QStringView name) {
    if (const auto it = FChannels.find(name); it != FChannels.end())
        FChannels.erase(it);
}

TChannel* TChannels::Find(QStringView name) const {
    const auto it = FChannels.find(name);
    return it == FChannels.end() ? nullptr : it->second.get();
}

void TChannels::RenameMember(TUser* user, QStringView newNick) {
    for (auto& [unused, channel] : FChannels)
        channel->RenameMember(user, newNick);
}

void TChannels::RemoveQuit(TUser* user) {
    for (auto& [unused, channel] : FChannels)
        channel->RemoveQuit(user);
}

std::vector<TChannel*> TChannels::All() const {
    std::vector<TChannel*> all;
    for (const auto& [unused, channel] : FChannels)
        all.push_back(channel.get());
    std::sort(all.begin(), all.end(), [](const TChannel* a, const TChannel* b) {
        return IrcFold(a->Name()) < IrcFold(b->Name());
    });
    return all;
}
