#pragma once
// The song notification list. Until its own work lands this is an empty window of the right class,
// created in its place in the start-up order.

#include <QDialog>

class TSongNotification : public QDialog {
    Q_OBJECT
public:
    explicit TSongNotification(QWidget* owner = nullptr);
};
