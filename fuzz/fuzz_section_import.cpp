// The picture descriptor (".sec") and the data curve (".dat") of the section import: no crash, no
// undefined behaviour; a refusal keeps nothing and says why; what is read is finite and within
// the coordinate range.

#include <cmath>

#include "fuzzcheck.h"
#include "io/filelimits.h"
#include "io/sectionimport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kv::fuzz::Check;
    const std::string_view text = kv::fuzz::AsText(data, size);
    const kv::SectionPictureResult picture = kv::ReadSectionPictureText(text, "input");
    if (picture.ok) {
        for (const kv::TPoint& c : {picture.descriptor.corner1, picture.descriptor.corner2})
            Check(kv::CoordinateInRange(c.x) && kv::CoordinateInRange(c.z),
                  "a corner lies outside the coordinate range");
        Check(!picture.descriptor.picturePath.empty(), "a descriptor without a path is taken");
        kv::ForeignFileName(picture.descriptor.picturePath);
    } else {
        Check(picture.message.rfind("input, line ", 0) == 0, "a refusal does not name the line",
              picture.message);
    }
    const kv::ImportCurveResult curve = kv::ReadImportCurveText(text, "input");
    Check(curve.ok == (curve.points.size() >= 2), "a curve of fewer than two points is taken");
    if (!curve.ok) Check(!curve.message.empty(), "a refusal says nothing");
    for (const kv::TPoint& p : curve.points)
        Check(kv::CoordinateInRange(p.x) && kv::CoordinateInRange(p.z),
              "a curve point lies outside the range");
    return 0;
}
