#pragma once
// The splash picture: shown at start-up until the main window is up, and by "About".

#include <QPixmap>

class QSplashScreen;

namespace kv {

// The picture, drawn by the program (no image file to install): the program's name over a
// sketched section with its anomaly curve.
QPixmap splashPicture();

// A splash window with the picture that closes itself after `milliseconds` or on a click.
QSplashScreen* showSplash(int milliseconds);

} // namespace kv
