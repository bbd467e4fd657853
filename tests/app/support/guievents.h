#pragma once
// Event helpers of the GUI tests: a modal dialog handled when it shows, and pointer moves
// delivered through the window as the platform delivers them.

#include <QApplication>
#include <QObject>
#include <QPoint>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

// Moves the pointer without a button over a point of a widget (through its window, as the
// platform delivers it).
inline void hover(QWidget* widget, QPoint pos) {
    QWidget* top = widget->window();
    QTest::mouseMove(top->windowHandle(), widget->mapTo(top, pos));
}

} // namespace kv::test
