/*
 * Drives a print preview of the page that holds both charts. The preview widget asks for the page
 * through paintRequested, and paintPage builds a ChartsPage from the two plot pointers, each
 * chart's resolution and the active chart, then passes it to PaintChartsPage. One QPrinter, owned
 * by the dialog, feeds the preview, the page set-up dialog and the print dialog, so set-up changes
 * carry into both preview and print. Activating a chart, moving the resolution slider or accepting
 * the set-up each call refresh, which makes the widget repaint the page through paintPage.
 */
#include "dialogs/tprintprev.h"

#include "export/printing.h"

#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Adds an auto-raised tool button to the bar; the caller connects its click.
QToolButton* toolButton(QToolBar* bar, const char* name, const QString& caption,
                        const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

} // namespace

// A high-resolution printer. It is set to landscape before the preview widget is created, so the
// first preview is already landscape.
Tprintprev::Tprintprev(QWidget* parent)
    : QDialog(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("printprev"));
    setWindowTitle(QStringLiteral("Print preview"));
    resize(755, 456);
    m_printer->setPageOrientation(QPageLayout::Landscape);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    m_speedButton1 =
        toolButton(bar, "SpeedButton1", QStringLiteral("Top"), QStringLiteral("Top plot activate"));
    m_speedButton2 = toolButton(bar, "SpeedButton2", QStringLiteral("Bottom"),
                                QStringLiteral("Bottom plot activate"));
    // Top and Bottom work as a pair but are not in an exclusive group. Clicking the checked one
    // unchecks it, and activate then sets both check states again.
    m_speedButton1->setCheckable(true);
    m_speedButton2->setCheckable(true);
    m_speedButton1->setChecked(true);
    QToolButton* setup =
        toolButton(bar, "SpeedButton3", QStringLiteral("Setup"), QStringLiteral("Setup"));
    QToolButton* print =
        toolButton(bar, "SpeedButton4", QStringLiteral("Print"), QStringLiteral("Print"));
    m_trackBar1 = new QSlider(Qt::Horizontal, bar);
    m_trackBar1->setObjectName(QStringLiteral("TrackBar1"));
    m_trackBar1->setToolTip(QStringLiteral("Resolution"));
    // The range is -100 .. 0, starting at 0 on the right. The value is kept separately for each
    // chart in m_resolution.
    m_trackBar1->setRange(-100, 0);
    m_trackBar1->setValue(0);
    m_trackBar1->setMaximumWidth(160);
    bar->addWidget(m_trackBar1);

    m_panel = new QPrintPreviewWidget(m_printer.get(), this);
    m_panel->setObjectName(QStringLiteral("TeePreviewPanel1"));
    m_panel->setZoomMode(QPrintPreviewWidget::FitInView);
    // A grey desk around the page, as a preview shows it.
    QPalette desk = m_panel->palette();
    desk.setColor(QPalette::Window, QColor(192, 192, 192));
    m_panel->setPalette(desk);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_panel, 1);

    connect(m_speedButton1, &QToolButton::clicked, this, &Tprintprev::SpeedButton1Click);
    connect(m_speedButton2, &QToolButton::clicked, this, &Tprintprev::SpeedButton2Click);
    connect(setup, &QToolButton::clicked, this, &Tprintprev::SpeedButton3Click);
    connect(print, &QToolButton::clicked, this, &Tprintprev::SpeedButton4Click);
    connect(m_trackBar1, &QSlider::valueChanged, this, &Tprintprev::TrackBar1Change);
    connect(m_panel, &QPrintPreviewWidget::paintRequested, this, &Tprintprev::paintPage);

    // Centred on the desktop.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

Tprintprev::~Tprintprev() = default;

void Tprintprev::setCharts(const Plot* upper, const Plot* section) {
    m_upper = upper;
    m_section = section;
}

// Runs for every preview repaint and for printing, so it rebuilds the page from the current state
// each time. sectionFirst makes the active chart the one drawn first.
void Tprintprev::paintPage(QPrinter* printer) const {
    ChartsPage page;
    page.upper = m_upper;
    page.section = m_section;
    page.upperEnlargement = ResolutionEnlargement(resolution(kUpper));
    page.sectionEnlargement = ResolutionEnlargement(resolution(kSection));
    page.sectionFirst = m_active == kSection;
    PaintChartsPage(printer, page);
}

void Tprintprev::refresh() {
    m_panel->updatePreview();
}

// The slider's signals are blocked while it shows the new chart's value. Without this,
// TrackBar1Change would store the same value again and trigger a second refresh.
void Tprintprev::activate(Chart chart) {
    m_active = chart;
    m_speedButton1->setChecked(chart == kUpper);
    m_speedButton2->setChecked(chart == kSection);
    refresh();
    // The track bar shows the active chart's resolution.
    const QSignalBlocker block(m_trackBar1);
    m_trackBar1->setValue(resolution(chart));
}

void Tprintprev::SpeedButton1Click() {
    activate(kUpper);
}

void Tprintprev::SpeedButton2Click() {
    activate(kSection);
}

// The set-up dialog is created once, parented to this window, and reused. The preview is redrawn
// only when it is closed with OK.
void Tprintprev::SpeedButton3Click() {
    if (!m_setup) m_setup = new QPageSetupDialog(m_printer.get(), this);
    if (m_setup->exec() == QDialog::Accepted) refresh();
}

// Returns at once on Cancel. Otherwise m_panel->print() draws the page on m_printer through
// paintRequested.
void Tprintprev::SpeedButton4Click() {
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Printed to a PDF file, the pages are saved as a picture is: the old file stays whole
    // until the new one is, and a refusal gives its reason.
    const PictureResult r = PrintToPrinterOrFile(*m_printer, [this] { m_panel->print(); });
    // A failure shows r.message as a warning. A success with a non-empty r.warning shows it as
    // information.
    if (!r.ok)
        QMessageBox::warning(this, windowTitle(), r.message);
    else if (!r.warning.isEmpty())
        QMessageBox::information(this, windowTitle(), r.warning);
}

// The value is clamped to -100 .. 0 on top of the slider's own range and stored for the active
// chart only. For example, -40 with Bottom active changes only m_resolution[1].
void Tprintprev::TrackBar1Change(int value) {
    m_resolution[static_cast<size_t>(m_active)] = std::clamp(value, -100, 0);
    refresh();
}

} // namespace kv
