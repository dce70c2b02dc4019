#pragma once
// The updater window. Until its own work lands this is an empty window of the right class, created
// in its place in the start-up order.

#include <QDialog>

class Tupdate_form : public QDialog {
    Q_OBJECT
public:
    explicit Tupdate_form(QWidget* owner = nullptr);
};
