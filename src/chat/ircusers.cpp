#include "ircusers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Copied a word at a time, as names and addresses are compared.
template <qsizetype N> void SetBytes(QVarLengthArray<char, N>& to, QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    to.resize(size);
    char* out = to.data();
    const char* in = bytes.data();
    if (size < 8) {
        const uint64_t w = IrcWord::At(in, size, 0);
        for (qsizetype i = 0; i < size; ++i)
            out[i] = char(w >> (8 * i));
        return;
    }
    // Whole words, the last one overlapping the one before.
    for (qsizetype i = 0; i < size - 8; i += 8) {
        const uint64_t w = IrcWord::Load8(in + i);
        std::memcpy(out + i, &w, 8);
    }
    const uint64_t last = IrcWord::Load8(in + size - 8);
    std::memcpy(out + size - 8, &last, 8);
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
QVarLengthArray<TChannel*, 2> ChannelsOf(const TUser* user) {
    QVarLengthArray<TChannel*, 2> channels;
    for (const TMembership& m : user->Memberships)
        channels.push_back(m.Channel);
    std::sort(channels.begin(), channels.end(), [](const TChannel* a, const TChannel* b) {
        return IrcNameLess(a->Name(), b->Name());
    });
    return channels;
}

// The first of n rising numbers that is not below seq (the last one when all are below). No
// branches on the data: the comparisons of a search among many members cannot be predicted,
// and each wrong guess cost more than the comparison.
const TChannelMember* LowerBound(const TChannelMember* base, size_t n, quint64 seq) {
    while (n > 1) {
        const size_t half = n / 2;
        base = base[half - 1].Seq < seq ? base + half : base;
        n -= half;
    }
    return base;
}

const TMembership* MembershipIn(const TUser* user, const TChannel* channel) {
    for (const TMembership& m : user->Memberships)
        if (m.Channel == channel)
            return &m;
    return nullptr;
}

void Forget(TUser* user, const TChannel* channel) {
    auto& list = user->Memberships;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [channel](const TMembership& m) { return m.Channel == channel; }),
               list.end());
}

} // namespace

void TUser::SetMessage(QByteArrayView text) {
    SetBytes(RawMessage, text);
}

// ---- TUsers

TUser* TUsers::Add(QByteArrayView nick, QByteArrayView address) {
    const size_t hash = FUsers.HashOf(nick);
    if (const std::unique_ptr<TUser>* found = FUsers.Find(nick, hash)) {
        TUser* user = found->get();
        ++user->RefCount;
        if (!address.isEmpty() && !IrcWord::SameBytes(address, user->AddressBytes()))
            SetBytes(user->RawAddress, address);
        return user;
    }
    auto user = std::make_unique<TUser>();
    SetBytes(user->Name, nick);
    SetBytes(user->RawAddress, address);
    TUser* added = user.get();
    FUsers.Insert(added->NameBytes(), hash, std::move(user));
    return added;
}

void TUsers::Release(TUser* user) {
    if (!user)
        return;
    if (--user->RefCount > 0)
        return;
    const QByteArrayView name = user->NameBytes();
    const size_t hash = FUsers.HashOf(name);
    if (const std::unique_ptr<TUser>* found = FUsers.Find(name, hash);
        found && found->get() == user)
        FUsers.Erase(name, hash); // `name` is not read once the entry goes
}

TUser* TUsers::Find(QByteArrayView nick) const {
    const std::unique_ptr<TUser>* found = FUsers.Find(nick);
    return found ? found->get() : nullptr;
}

void TUsers::Rename(QByteArrayView oldNick, QByteArrayView newName) {
    const size_t oldHash = FUsers.HashOf(oldNick), newHash = FUsers.HashOf(newName);
    std::unique_ptr<TUser> user = FUsers.Take(oldNick, oldHash);
    if (!user)
        return;
    SetBytes(user->Name, newName);
    // An entry already under the new nick is displaced (the server says the nick is this
    // user's now); its holders now hold this one.
    if (const std::unique_ptr<TUser> displaced = FUsers.Take(newName, newHash)) {
        user->RefCount += displaced->RefCount;
        for (const TMembership& m : displaced->Memberships)
            if (!MembershipIn(user.get(), m.Channel))
                user->Memberships.push_back(m);
    }
    const QByteArrayView name = user->NameBytes(); // read before the entry moves in
    FUsers.Insert(name, newHash, std::move(user));
}

// ---- TChannel

TChannel::TChannel(QString name, TUsers& users, TUpdateHandler handler)
    : FName(std::move(name)), FUsers(users), FHandler(std::move(handler)) {}

TChannel::~TChannel() {
    ReleaseMembers();
}

void TChannel::ReleaseMembers() {
    const std::vector<TChannelMember> members = std::exchange(FMembers, {});
    for (const TChannelMember& m : members)
        if (TUser* user = FUsers.Find(m.NameBytes())) {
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
    return IndexOf(FUsers.Find(nick));
}

int TChannel::IndexOf(const TUser* user) const {
    const TMembership* m = user ? MembershipIn(user, this) : nullptr;
    if (!m)
        return -1;
    const size_t n = FMembers.size();
    if (n == 0)
        return -1;
    const TChannelMember* rows = FMembers.data();
    // Most often the row is where it was last seen; otherwise it is before that place, found
    // by steps of growing length back from it, then a search between the last two steps.
    size_t high = std::min(m->Hint, n - 1), low = 0;
    if (rows[high].Seq == m->Seq)
        return int(high);
    if (rows[high].Seq > m->Seq) {
        for (size_t step = 1; step <= high; step *= 2) {
            if (rows[high - step].Seq <= m->Seq) {
                low = high - step;
                break;
            }
            high -= step;
        }
    } else {
        low = high; // only when the hint is past the end: the row is not there
    }
    const TChannelMember* found = LowerBound(rows + low, high - low + 1, m->Seq);
    if (found->Seq != m->Seq)
        return -1;
    m->Hint = size_t(found - rows);
    return int(m->Hint);
}

// A user not listed yet: the member takes the user's spelling of the nick, and the user
// learns of the channel.
void TChannel::Append(TUser* user, int flags) {
    user->Memberships.push_back({this, FNextSeq, FMembers.size()});
    TChannelMember& row = FMembers.emplace_back(); // made in place: no copy to move in
    SetBytes(row.Name, user->NameBytes());
    row.Flags = flags;
    row.Seq = FNextSeq++;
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
    if (!user || IndexOf(user) >= 0)
        return;
    ++user->RefCount; // a member is held by its channel
    Append(user, 0);
    Report(TChannelUpdateType::cuJoin, user, int(FMembers.size()) - 1);
}

void TChannel::ChangeFlags(TUser* user, int flag, bool set) {
    const int i = IndexOf(user);
    if (i < 0)
        return;
    int& flags = FMembers[size_t(i)].Flags;
    flags = set ? flags | flag : flags & ~flag;
    Report(TChannelUpdateType::cuUserFlags, user, flags);
}

void TChannel::RenameMember(TUser* user, QByteArrayView newNick) {
    const int i = IndexOf(user);
    if (i < 0)
        return;
    SetBytes(FMembers[size_t(i)].Name, newNick);
    Report(TChannelUpdateType::cuNick, user, i);
}

void TChannel::Remove(TUser* user, TChannelUpdateType type) {
    const int i = IndexOf(user);
    if (i < 0)
        return;
    FMembers.erase(FMembers.begin() + i);
    Forget(user, this);
    Report(type, user, i);
    FUsers.Release(user); // the channel's hold; the line being handled still holds it
}

// ---- TChannels

TChannel* TChannels::Add(const QString& name, TChannel::TUpdateHandler handler) {
    const QByteArray key = name.toUtf8();
    Remove(key); // a listed one is replaced, under the name as now given
    auto channel = std::make_unique<TChannel>(name, FUsers, std::move(handler));
    TChannel* added = channel.get();
    FChannels.Insert(key, std::move(channel));
    return added;
}

void TChannels::Remove(QByteArrayView name) {
    if (std::unique_ptr<TChannel> channel = FChannels.Take(name, FChannels.HashOf(name)))
        Drop(std::move(channel));
}

void TChannels::Clear() {
    std::vector<std::unique_ptr<TChannel>> all;
    FChannels.ForEach(
        [&](QByteArrayView, std::unique_ptr<TChannel>& c) { all.push_back(std::move(c)); });
    FChannels.clear();
    for (std::unique_ptr<TChannel>& channel : all)
        Drop(std::move(channel));
}

void TChannels::Drop(std::unique_ptr<TChannel> channel) {
    if (FHolds == 0)
        return; // destroyed here
    channel->Retire();
    FGone.push_back(std::move(channel));
}

void TChannels::Unhold() {
    if (--FHolds == 0)
        FGone.clear();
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
        [&](QByteArrayView, const std::unique_ptr<TChannel>& c) { all.push_back(c.get()); });
    std::sort(all.begin(), all.end(), [](const TChannel* a, const TChannel* b) {
        return IrcNameLess(a->Name(), b->Name());
    });
    return all;
}
