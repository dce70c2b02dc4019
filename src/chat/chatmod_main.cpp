#include "chatmod_main.h"

TChatModule::TChatModule(QObject* owner) : QObject(owner) {}
