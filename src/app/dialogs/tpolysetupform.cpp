/*
 * Builds the modal "Section setup" tool window over a TPolygonChart and moves values between its
 * controls and that view. The constructor lays out three groups (margin spin boxes, node colour
 * buttons, and editor buttons for the three work series and the label font), then loads the
 * controls from the view so they show its current state. Margins and node colours travel only
 * through storeToView and loadFromView. The series and font editors instead write into the view as
 * soon as they are accepted, without Apply. Apply stores and then reloads the controls, and Close
 * applies before accepting.
 */
#include "dialogs/tpolysetupform.h"

#include "dialogs/framedlabel.h"
#include "dialogs/colorbutton.h"
#include "dialogs/seriesformatdialog.h"
#include "section/tpolygonchart.h"

#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// With auto-default off, none of these buttons becomes the dialog's default, so Enter in a spin
// box does not trigger Apply, Close or Default.
QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A small "..." button that opens an editor; the caller connects its click.
QToolButton* makeEditorButton(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("..."));
    return b;
}

} // namespace

// m_view must stay valid for the dialog's whole life, because every slot and loadFromView
// dereference it without a check.
TPolysetupForm::TPolysetupForm(TPolygonChart* view, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_view(view) {
    setObjectName(QStringLiteral("PolysetupForm"));
    setWindowTitle(QStringLiteral("Section setup"));
    setModal(true);

    // Margins.
    auto* margins = new QGroupBox(QStringLiteral("Box margins (pixels)"), this);
    auto* marginGrid = new QGridLayout(margins);
    // Each margin row has a framed caption in column 0 and a spin box in column 1, limited to 0 ..
    // kMaxMargin (100 px). A view margin outside that range is clamped by QSpinBox when loaded.
    auto addMargin = [&](int row, const QString& caption, const char* name) {
        auto* spin = new QSpinBox(margins);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(0, kMaxMargin);
        marginGrid->addWidget(makeFramedLabel(caption, margins), row, 0);
        marginGrid->addWidget(spin, row, 1);
        return spin;
    };
    m_left = addMargin(0, QStringLiteral("  Left margin"), "PSLeftval");
    m_top = addMargin(1, QStringLiteral("  Top margin"), "PStopval");
    m_right = addMargin(2, QStringLiteral("  Right margin"), "PSRightval");
    m_bottom = addMargin(3, QStringLiteral("  Bottom margin"), "PSBottomval");

    // Node colours.
    auto* colors = new QGroupBox(QStringLiteral("Node colors"), this);
    auto* colorGrid = new QGridLayout(colors);
    auto addColor = [&](int row, const QString& caption, const char* name) {
        auto* b = new ColorButton(colors);
        b->setObjectName(QString::fromLatin1(name));
        colorGrid->addWidget(makeFramedLabel(caption, colors), row, 0);
        colorGrid->addWidget(b, row, 1);
        return b;
    };
    m_external = addColor(0, QStringLiteral("  External"), "dfsColorButton1");
    m_fixed = addColor(1, QStringLiteral("  Fixed"), "dfsColorButton2");
    m_internal = addColor(2, QStringLiteral("  Internal"), "PSMinContour");
    m_border = addColor(3, QStringLiteral(" Border"), "dfsColorButton3");

    // Work series and the label font.
    auto* series = new QGroupBox(QStringLiteral("Series parameters"), this);
    auto* seriesGrid = new QGridLayout(series);
    // The buttons are numbered 1..3 to match editWorkSeries's index. n is captured by value, so
    // each button keeps its own number.
    const char* const seriesButtons[3] = {"SpeedButton1", "SpeedButton2", "SpeedButton3"};
    for (int n = 1; n <= 3; ++n) {
        QToolButton* b = makeEditorButton(seriesButtons[n - 1], series);
        connect(b, &QToolButton::clicked, this, [this, n] { editWorkSeries(n); });
        seriesGrid->addWidget(makeFramedLabel(QStringLiteral("  Work series %1").arg(n), series),
                              n - 1, 0);
        seriesGrid->addWidget(b, n - 1, 1);
    }
    QToolButton* font = makeEditorButton("SpeedButton4", series);
    connect(font, &QToolButton::clicked, this, &TPolysetupForm::editLabelFont);
    seriesGrid->addWidget(makeFramedLabel(QStringLiteral(" Marks font"), series), 3, 0);
    seriesGrid->addWidget(font, 3, 1);

    QPushButton* apply = makeButton(QStringLiteral("Apply"), "abcPicBtn3", this);
    QPushButton* close = makeButton(QStringLiteral("Close"), "abcPicBtn4", this);
    QPushButton* defaults = makeButton(QStringLiteral("Default"), "abcPicBtn1", this);
    connect(apply, &QPushButton::clicked, this, &TPolysetupForm::applyClick);
    connect(close, &QPushButton::clicked, this, &TPolysetupForm::closeClick);
    connect(defaults, &QPushButton::clicked, this, &TPolysetupForm::defaultClick);

    auto* groups = new QHBoxLayout;
    groups->addWidget(margins);
    groups->addWidget(colors);
    groups->addWidget(series);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Starts at 445 x 241 pixels unless the layout's size hint needs more; expandedTo keeps the
    // larger value in each dimension.
    resize(QSize(kWidth, kHeight).expandedTo(sizeHint()));

    // Loaded last, so every control exists before it is filled.
    loadFromView();
}

void TPolysetupForm::loadFromView() {
    const QMargins m = m_view->chartMargins();
    m_left->setValue(m.left());
    m_top->setValue(m.top());
    m_right->setValue(m.right());
    m_bottom->setValue(m.bottom());
    const NodeColors c = m_view->nodeColors();
    m_external->setColor(c.external);
    m_fixed->setColor(c.fixed);
    m_internal->setColor(c.internal);
    m_border->setColor(c.border);
}

// NodeColors is filled by position in the order external, fixed, internal, border, the same order
// in which loadFromView reads it.
void TPolysetupForm::storeToView() {
    m_view->setChartMargins(
        QMargins(m_left->value(), m_top->value(), m_right->value(), m_bottom->value()));
    m_view->setNodeColors(
        {m_external->color(), m_fixed->color(), m_internal->color(), m_border->color()});
}

// Reloading after storing makes the controls show what the view's getters return once its setters
// have run. update then schedules a repaint.
void TPolysetupForm::applyClick() {
    storeToView();
    loadFromView();
    m_view->update();
}

void TPolysetupForm::closeClick() {
    applyClick();
    accept();
}

// Resets the view itself, not the controls. Any unapplied margin or colour edits are lost when
// loadFromView refills the controls from the reset view.
void TPolysetupForm::defaultClick() {
    m_view->restoreWorkSeriesDefaults();
    m_view->ResetViewSettings();
    loadFromView();
    m_view->update();
}

// The editor starts from the series' current format. On Cancel the view is left as it was.
void TPolysetupForm::editWorkSeries(int index) {
    SeriesFormatDialog editor(m_view->workSeriesFormat(index), this);
    if (editor.exec() == QDialog::Accepted) m_view->setWorkSeriesFormat(index, editor.format());
}

// ok stays false when the font dialog is cancelled, so the view keeps its font.
void TPolysetupForm::editLabelFont() {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, m_view->labelFont(), this);
    if (ok) m_view->setLabelFont(f);
}

// Centres the window on every show, not only the first, using the dialog's size at that moment.
// With no screen, Qt chooses the position.
void TPolysetupForm::showEvent(QShowEvent* event) {
    // Centred on the desktop.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

} // namespace kv
