#pragma once
// "Print preview": the page of both charts (printing.h) in a preview panel, landscape, with a
// tool bar:
//   SpeedButton1  "Top plot activate" (down at start): the upper chart is drawn first and is
//                 the active one
//   SpeedButton2  "Bottom plot activate": the same for the section view
//   SpeedButton3  "Setup": the page set-up (paper, orientation, margins), made on first use and
//                 kept for the run
//   SpeedButton4  "Print": the print dialog, then the page to the printer
//   TrackBar1     "Resolution", -100 .. 0: the print resolution of the active chart (lower
//                 values draw its lines and type larger)
// The window lives for the run of the program; the main window hands it the two charts.

#include "export/printing.h"

#include <QDialog>

#include <array>
#include <memory>

class QPageSetupDialog;
class QPrintPreviewWidget;
class QPrinter;
class QSlider;
class QToolButton;

namespace kv {

class Tprintprev : public QDialog {
    Q_OBJECT
public:
    enum Chart : int { kUpper = 0, kSection = 1 };

    explicit Tprintprev(QWidget* parent = nullptr);
    ~Tprintprev() override;

    // The plots drawn (owned by their views; they must outlive the preview's use).
    void setCharts(const Plot* upper, const Plot* section);
    Chart activeChart() const { return m_active; }
    // The print resolution of a chart, -100 .. 0.
    int resolution(Chart chart) const { return m_resolution[static_cast<size_t>(chart)]; }

    QPrinter* printer() const { return m_printer.get(); }
    QPrintPreviewWidget* previewPanel() const { return m_panel; }
    // Draws the page on any printer (the preview's, a real one, a PDF file).
    void paintPage(QPrinter* printer) const;

public slots:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void TrackBar1Change(int value);
    void refresh();

private:
    void activate(Chart chart);

    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_panel = nullptr;
    QToolButton* m_speedButton1 = nullptr;
    QToolButton* m_speedButton2 = nullptr;
    QSlider* m_trackBar1 = nullptr;
    QPageSetupDialog* m_setup = nullptr;
    const Plot* m_upper = nullptr;
    const Plot* m_section = nullptr;
    Chart m_active = kUpper;
    std::array<int, 2> m_resolution{0, 0};
};

} // namespace kv
