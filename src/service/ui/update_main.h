#pragma once
// The updater window. Until downloads land it names the version on offer (when the message of
// the day pushed one) and says that this build does not download it.

#include <QDialog>

class Tupdate_form : public QDialog {
    Q_OBJECT
public:
    // `offeredVersion`: the pushed "updatever", empty when none.
    explicit Tupdate_form(QWidget* owner = nullptr, const QString& offeredVersion = {});
};
