// Pictures and printing: the picture entries of the Save dialog ("Field Plot to metafile",
// "Model  to bitmap", "Model&graphs" and their SVG, PDF and PNG companions), "Output settings"
// (the Picture settings dialog), the section view's "Save picture", and the two print previews.
#include "export/metafile.h"
#include "export/pictures.h"
#include "export/printing.h"
#include "dialogs/tprintprev.h"
#include "dialogs/tprntset.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>

#include <optional>

namespace kv {

namespace {

using SaveEntry = Tmainform::SaveEntry;

// How long a refusal stays in the status bar, ms.
constexpr int kStatusMessageTime = 10000;

// One picture line of the Save dialog: the filter text it shows, and the format that fixes the
// file's extension and its encoding.
struct PictureEntry {
    SaveEntry entry;
    const char* filter;
    PictureFormat format;
};

// The dialog's lines; the first three are the program's own entries 5, 6 and 8.
constexpr PictureEntry kPictureEntries[] = {
    {SaveEntry::FieldPlotMetafile, "Field Plot to metafile (*.wmf)", PictureFormat::Wmf},
    {SaveEntry::ModelBitmap, "Model  to bitmap (*.bmp)", PictureFormat::Bmp},
    {SaveEntry::ModelAndGraphs, "Model&graphs (*.bmp)", PictureFormat::Bmp},
    {SaveEntry::FieldPlotSvg, "Field Plot to SVG (*.svg)", PictureFormat::Svg},
    {SaveEntry::FieldPlotPdf, "Field Plot to PDF (*.pdf)", PictureFormat::Pdf},
    {SaveEntry::ModelPng, "Model to PNG (*.png)", PictureFormat::Png},
    {SaveEntry::ModelSvg, "Model to SVG (*.svg)", PictureFormat::Svg},
    {SaveEntry::ModelPdf, "Model to PDF (*.pdf)", PictureFormat::Pdf},
    {SaveEntry::ModelAndGraphsPng, "Model&graphs to PNG (*.png)", PictureFormat::Png},
};

// Searches the table in order; any entry not listed gives nullopt, which the callers read as "not
// a picture".
std::optional<PictureEntry> pictureEntry(SaveEntry entry) {
    for (const PictureEntry& e : kPictureEntries) {
        if (e.entry == entry) return e;
    }
    return std::nullopt;
}

// The filters of "Save picture"; the first is the program's own.
const QString kMetafileFilter = QStringLiteral("Enhanced metafile (*.emf)");
// The order here is the dialog's order; Savepicture1Click preselects the first filter.
const QStringList kSectionFilters = {kMetafileFilter, QStringLiteral("SVG (*.svg)"),
                                     QStringLiteral("PDF (*.pdf)"), QStringLiteral("PNG (*.png)")};

// Matches on the filter's leading text, so "PNG (*.png)" gives Png. The metafile filter, an empty
// string and any unknown text all give Emf.
PictureFormat sectionFormatOf(const QString& filter) {
    if (filter.startsWith(QLatin1String("SVG"))) return PictureFormat::Svg;
    if (filter.startsWith(QLatin1String("PDF"))) return PictureFormat::Pdf;
    if (filter.startsWith(QLatin1String("PNG"))) return PictureFormat::Png;
    return PictureFormat::Emf;
}

// The "Import/Export" submenu of a menu, made when it has none.
QMenu* importExportMenu(QMenu* options) {
    // Captions are compared with their mnemonic marks removed, so "&Import/Export" matches. A new
    // submenu is made only when none is found.
    for (QAction* a : options->actions()) {
        if (a->menu() && a->text().remove(QLatin1Char('&')) == QLatin1String("Import/Export"))
            return a->menu();
    }
    QMenu* m = options->addMenu(QStringLiteral("&Import/Export"));
    m->setObjectName(QStringLiteral("ImportExport1"));
    return m;
}

} // namespace

bool Tmainform::isPictureEntry(SaveEntry entry) {
    return pictureEntry(entry).has_value();
}

QString Tmainform::pictureFilter(SaveEntry entry) {
    const std::optional<PictureEntry> e = pictureEntry(entry);
    return e ? QString::fromLatin1(e->filter) : QString();
}

// A path for a non-picture entry is returned unchanged.
QString Tmainform::picturePath(const QString& path, SaveEntry entry) {
    const std::optional<PictureEntry> e = pictureEntry(entry);
    return e ? PicturePath(path, e->format) : path;
}

// Needs the File and Options menus, m_sectionMenu and the "Editdata1" and "ZoomScroll1" actions to
// exist already, so it must run after the section commands are made.
void Tmainform::createPictureCommands() {
    m_printprev = new Tprintprev(this);
    m_prntset = new Tprntset(this);

    // "Print preview" in the File menu after "Edit data".
    QAction* preview = makeAction("Ptint1", QStringLiteral("&Print preview"));
    connect(preview, &QAction::triggered, this, &Tmainform::Ptint1Click);
    for (QAction* a : menuBar()->actions()) {
        QMenu* menu = a->menu();
        if (!menu || a->text().remove(QLatin1Char('&')) != QLatin1String("File")) continue;
        const QList<QAction*> items = menu->actions();
        const qsizetype at = items.indexOf(action(QStringLiteral("Editdata1")));
        // If "Editdata1" is not in the menu, or is its last item, insertAction gets nullptr and
        // the preview is appended at the end.
        menu->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, preview);
    }
    m_surveyCommands << preview;

    QAction* output = makeAction("Outputsettings1", QStringLiteral("O&utput settings"));
    connect(output, &QAction::triggered, this, &Tmainform::Outputsettings1Click);
    // Output settings goes into the Import/Export submenu of each Options menu, making that
    // submenu when it is missing.
    for (QAction* a : menuBar()->actions()) {
        if (a->menu() && a->text().remove(QLatin1Char('&')) == QLatin1String("Options"))
            importExportMenu(a->menu())->addAction(output);
    }

    QAction* savePicture = makeAction("Savepicture1", QStringLiteral("Save picture"));
    connect(savePicture, &QAction::triggered, this, &Tmainform::Savepicture1Click);
    // In the section view's pop-up menu before its two view switches.
    QAction* sectionPreview = makeAction("Printpreview2", QStringLiteral("Print preview"));
    connect(sectionPreview, &QAction::triggered, this, &Tmainform::Printpreview2Click);
    QAction* zoomScroll = action(QStringLiteral("ZoomScroll1"));
    // Both are inserted before ZoomScroll1, giving the order Setup, Print preview, Save picture,
    // then the view switches.
    m_sectionMenu->insertAction(zoomScroll, sectionPreview);
    m_sectionMenu->insertAction(zoomScroll, savePicture);
    m_surveyCommands << sectionPreview << savePicture;
}

// The dialog is modeless and reused; raising and activating it brings an already open one to the
// front.
void Tmainform::Outputsettings1Click() {
    m_prntset->show();
    m_prntset->raise();
    m_prntset->activateWindow();
}

// Returns false without any message for an entry that is not a picture. Field-plot and combined
// pictures are written to the path with its extension set by PicturePath. The model-only entries
// hand the path as given to SaveModelPicture.
bool Tmainform::savePicture(const QString& path, SaveEntry entry) {
    const std::optional<PictureEntry> e = pictureEntry(entry);
    if (!e) return false;
    PictureResult r;
    const QString target = PicturePath(path, e->format);
    // Each picture is drawn into memory and then written whole (WritePictureFile).
    switch (entry) {
    case SaveEntry::FieldPlotMetafile:
        // std::as_const selects the const overload of plot().
        r = WritePlotMetafile(std::as_const(*m_chart).plot(), m_chart->size(),
                              m_chart->logicalDpiX(), target, MetafileFormat::Wmf);
        break;
    case SaveEntry::FieldPlotSvg:
        r = WritePlotSvg(std::as_const(*m_chart).plot(), m_chart->size(), m_chart->logicalDpiX(),
                         target);
        break;
    case SaveEntry::FieldPlotPdf:
        r = WritePlotPdf(std::as_const(*m_chart).plot(), m_chart->size(), m_chart->logicalDpiX(),
                         target);
        break;
    case SaveEntry::ModelAndGraphs:
    // Both entries draw the upper chart stacked over the section into one image, then encode it as
    // BMP or PNG according to the entry's format.
    case SaveEntry::ModelAndGraphsPng: {
        PlotWidget* section = m_polygonChart->plotWidget();
        const QImage image = StackedChartsImage(std::as_const(*m_chart).plot(), m_chart->size(),
                                                std::as_const(*section).plot(), section->size(),
                                                m_chart->logicalDpiX());
        r = WritePictureFile(target, ImageFileBytes(image, e->format));
        break;
    }
    // Reached by ModelBitmap, ModelPng, ModelSvg and ModelPdf, which use the stored picture
    // settings.
    default:
        r = SaveModelPicture(*m_polygonChart->plotWidget(), path, e->format, m_prntset->settings());
        if (r.refused) {
            // Settings that give no picture: nothing is written, the status bar says why.
            showStatusNote(r.message, kStatusMessageTime);
            return false;
        }
        break;
    }
    reportPictureSave(r);
    return r.ok;
}

// A failure shows its message and a success with a warning shows the warning; a plain success says
// nothing.
void Tmainform::reportPictureSave(const PictureResult& r) {
    if (!r.ok)
        showMessage(r.message);
    else if (!r.warning.isEmpty())
        showMessage(r.warning);
}

void Tmainform::Savepicture1Click() {
    if (!m_surveyShown) return;
    // Preselects the metafile filter, and the dialog writes the chosen filter back into this
    // string.
    QString selected = kMetafileFilter;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save picture"),
        currentFile().isEmpty() ? QString() : PicturePath(currentFile(), PictureFormat::Emf),
        kSectionFilters.join(QStringLiteral(";;")), &selected);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    saveSectionPicture(path, selected);
}

bool Tmainform::saveSectionPicture(const QString& path, const QString& filter) {
    // A copy of the settings, so setting automatic here leaves the stored output settings
    // unchanged.
    PictureSettings screenSize = m_prntset->settings();
    screenSize.automatic = true; // the view's full size
    const PictureResult r =
        SaveModelPicture(*m_polygonChart->plotWidget(), path, sectionFormatOf(filter), screenSize);
    reportPictureSave(r);
    return r.ok;
}

// Printing

void Tmainform::Ptint1Click() {
    if (!m_surveyShown) return;
    // The preview gets const pointers to both plots and is refreshed before it opens modally.
    m_printprev->setCharts(&std::as_const(*m_chart).plot(),
                           &std::as_const(*m_polygonChart->plotWidget()).plot());
    m_printprev->refresh();
    m_printprev->exec();
}

void Tmainform::Printpreview2Click() {
    if (!m_surveyShown) return;
    // Sets up a landscape page with no margins at high resolution.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("SectionPreview"));
    dialog.setWindowTitle(QStringLiteral("Print preview"));
    const PlotWidget* section = m_polygonChart->plotWidget();
    // paintRequested fires whenever the preview needs its page, and each time the section is drawn
    // at its current on-screen size.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [section](QPrinter* p) {
        PaintSectionPage(p, section->plot(), QSizeF(section->size()));
    });
    dialog.exec();
}

} // namespace kv
