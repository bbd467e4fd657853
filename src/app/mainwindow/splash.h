#pragma once
// The splash picture: shown at start-up until the main window is up, and by "About".

#include <QPixmap>
#include <QRect>

class QSplashScreen;

namespace kv {

// The picture, drawn by the program (no image file to install): the program's name over a
// sketched section with its anomaly curve.
QPixmap splashPicture();
// Where the picture writes its subtitle (nothing else is drawn across it).
QRect splashSubtitleRect();

// How long the splash stays at start-up, in ms: over the window until the file named on the
// command line has been opened (one second after start), and gone well before 2 s.
inline constexpr int kStartupSplashMs = 1500;

// A splash window with the picture that closes itself after `milliseconds` or on a click.
QSplashScreen* showSplash(int milliseconds);

} // namespace kv
