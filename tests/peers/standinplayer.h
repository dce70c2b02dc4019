#pragma once
// A player program that plays nothing and runs until it is stopped: what the tests give the
// program as its external player.

#include <QDir>
#include <QFile>

// Writes it into `dir` and returns its path ("" when it could not be written).
inline QString WriteStandInPlayer(const QString& dir) {
    QFile script(QDir(dir).filePath("player"));
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nexec sleep 30\n") < 0)
        return {};
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script.fileName();
}
