// GoogleTest main for the GUI tests: one QApplication for the whole run, on the offscreen
// platform unless the environment chooses another. The default parameters of new polygons are
// process-wide: a test that leaves them changed fails the run, since every later test would
// draw with them.
#include "model/model.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

class DefaultParametersGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_before = kv::Defpolparams(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (kv::Defpolparams() == m_before) return;
        m_leaks.push_back(std::string(info.test_suite_name()) + "." + info.name());
        kv::Defpolparams() = m_before;
    }
    bool report() const {
        for (const std::string& name : m_leaks)
            std::cerr << "The default parameters of new polygons were left changed by " << name
                      << '\n';
        return m_leaks.empty();
    }

private:
    kv::ParamSlots m_before;
    std::vector<std::string> m_leaks;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    auto* guard = new DefaultParametersGuard;
    ::testing::UnitTest::GetInstance()->listeners().Append(guard); // owned by GoogleTest
    const int result = RUN_ALL_TESTS();
    return guard->report() ? result : 1;
}
