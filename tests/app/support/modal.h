#pragma once
// Driving modal dialogs from a test: the action runs on the dialog once it is shown.

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kv::test {

// Runs `action` on the next modal dialog of type T as soon as it is shown (within 5 s).
template <class T> void onNextModal(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    auto* waited = new int(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, action] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && (*waited += 5) < 5000) return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (dialog) action(dialog);
    });
    timer->start();
}

} // namespace kv::test
