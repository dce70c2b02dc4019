#pragma once
// The base dialog shared by the program's small dialogs. Until its own work lands this is an empty
// window of the right class, created in its place in the start-up order.

#include <QDialog>

class TBaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit TBaseDialog(QWidget* owner = nullptr);
};
