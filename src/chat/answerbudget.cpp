/*
 * Rate-limits automatic answers with sliding windows of send times, one deque for all answers and
 * one per lowercased sender. An answer is granted only when both windows have room, and is then
 * recorded in both.
 */
#include "answerbudget.h"

namespace {
void DropOlder(std::deque<qint64>& times, qint64 nowMs, qint64 windowMs) {
    while (!times.empty() && nowMs - times.front() >= windowMs)
        times.pop_front();
}
} // namespace

bool TAnswerBudget::Take(const QString& sender, qint64 nowMs) {
    DropOlder(FSent, nowMs, WindowMs);
    // The per-sender table is swept only once it passes 64 senders, so pruning every sender stays
    // rare.
    if (FBySender.size() > 64)
        FBySender.removeIf([nowMs](auto& entry) {
            DropOlder(entry.value(), nowMs, SenderWindowMs);
            return entry.value().empty();
        });
    std::deque<qint64>& mine = FBySender[sender.toLower()];
    DropOlder(mine, nowMs, SenderWindowMs);
    if (int(mine.size()) >= PerSender || int(FSent.size()) >= MaxInWindow)
        return false;
    mine.push_back(nowMs);
    FSent.push_back(nowMs);
    return true;
}
