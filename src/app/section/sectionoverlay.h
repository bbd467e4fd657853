#pragma once
// What the section view draws over or under the model for comparison, never part of it:
// borehole logs (io/carotage.h) and imported section pictures (io/sectionimport.h).
//
// Both are painted by the view's one paint routine (Plot::paint, through its before-series and
// after-draw hooks), so the screen, printouts and pictures show them alike and they follow
// zooming, scrolling and resizing: everything is placed through the transform of the layout
// being drawn.
//
// - Pictures are drawn under the shapes, stretched over the rectangle of their two corners
//   (section coordinates, m), in import order.
// - Logs are drawn over the shapes, each in its strip x -/+ w, where w is its width percent of the
//   x range shown when the logs were placed (DrawBoreholes: after loading and on every resize of
//   the view; a curve keeps the strip and value scale of its first placement, in model
//   coordinates, so it zooms and scrolls with the section). Only logs placed, that is whose x
//   lay in the x range shown at a placement, are drawn. A curve log (kind 0) runs across its strip
//   at the sample depths taken as model z, its first point labelled with its name; an image column
//   (kinds 1 to 3) fills its strip from g + first depth to g + last depth, g the depth of the
//   ground at its x, row by row, with a black frame and its name in blue on yellow at its top left
//   corner.
// Every change of what is drawn (logs set, placed or cleared, pictures added or cleared) is
// announced to the change handler, so that the view showing the overlay repaints at once.

#include "io/carotage.h"
#include "numerics/arrays.h"
#include "plot/plottransform.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace kv {

struct SectionPicture {
    QString path; // the picture file
    QImage image;
    TPoint corner1; // opposite corners in section coordinates (m)
    TPoint corner2;
};

class SectionOverlay {
public:
    // Depth of the ground at an x (m), for image columns; 0 without topography.
    using GroundDepth = std::function<double(double x)>;
    void setGroundDepth(GroundDepth f) { m_groundDepth = std::move(f); }
    // Called after every change of what the overlay draws.
    void setChangeHandler(std::function<void()> f) { m_changed = std::move(f); }

    // The borehole logs, replaced as a whole; none placed.
    void setBoreholes(std::vector<carotagedata> logs);
    const std::vector<carotagedata>& boreholes() const { return m_logs; }
    void clearBoreholes() { setBoreholes({}); }
    // Places every log whose x lies in [xMin, xMax] (the x range shown): curves at their first
    // placement only, image columns every time.
    void DrawBoreholes(double xMax, double xMin);
    // Whether log i is drawn, its strip (m) and value scale.
    struct Placement {
        bool placed = false;
        std::pair<double, double> strip{0.0, 0.0};
        std::pair<double, double> scale{0.0, 0.0};
    };
    const Placement& placement(std::size_t i) const { return m_placements.at(i); }

    void addPicture(SectionPicture picture);
    const std::vector<SectionPicture>& pictures() const { return m_pictures; }
    void clearPictures();

    // Under the shapes: the pictures.
    void paintUnder(QPainter& p, const PlotTransform& t) const;
    // Over the shapes: the placed logs, their names in `nameFont` (the font as the painter is
    // to draw it: its point size already fitted to the painter's scale, see Plot::drawingFont).
    void paintOver(QPainter& p, const PlotTransform& t, const QFont& nameFont) const;
    // The font of the logs' names before any fitting: "Small Fonts" of 7 points.
    static QFont NameFont();

private:
    void changed() const {
        if (m_changed) m_changed();
    }
    void paintCurve(QPainter& p, const PlotTransform& t, std::size_t i, const QFont& font) const;
    void paintColumn(QPainter& p, const PlotTransform& t, std::size_t i, const QFont& font) const;

    std::vector<carotagedata> m_logs;
    std::vector<Placement> m_placements;
    std::vector<SectionPicture> m_pictures;
    GroundDepth m_groundDepth;
    std::function<void()> m_changed;
};

} // namespace kv
