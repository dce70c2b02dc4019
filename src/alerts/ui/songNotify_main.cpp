#include "songNotify_main.h"

TSongNotification::TSongNotification(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Song Notification");
}
