// Plans checked by independent tools. The plan example's saved plan (the example runs as it does
// for a user, without an argument): dciodvfy finds no error in it, and pydicom reads the same
// beams, control points, gantry angles and leaf and jaw positions that LumPlan reads. A plan that
// pydicom writes with every attribute of every module, down to the innermost nested sequence
// (external beams with every modifier, brachy application setups with channels, sources and
// control points): it reads without a warning, writes, and saves to a file in which pydicom finds
// every attribute and item unchanged; the example prints its beams and application setups.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "objectfiles.h"
#include "plexratest.h"
#include "schematables.h"
#include "testutil.h"

namespace {

using namespace plexratest;

std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The example's plan, saved; its path from the example's first line.
std::string examplePlan()
{
    const std::string printed = run(PLAN_EXAMPLE);
    const std::string saved = "wrote the sample to ";
    EXPECT_EQ(printed.rfind(saved, 0), 0u) << printed;
    EXPECT_NE(printed.find("beam 1: PHOTON, 4 control points, gantry 180 240 300 0"), std::string::npos) << printed;
    return printed.substr(saved.size(), printed.find('\n') - saved.size());
}

// Each beam, control point and device, as one line each: "beam N", "point I gantry G" (the
// angle only where the point holds one), "device TYPE v1 v2 ...".
const char *const WalkPython = R"(
import pydicom
ds = pydicom.dcmread(PATH)
for beam in ds.BeamSequence:
    print('beam %d' % beam.BeamNumber)
    for point in beam.ControlPointSequence:
        angle = (' gantry %g' % float(point.GantryAngle)) if 'GantryAngle' in point else ''
        print('point %d%s' % (point.ControlPointIndex, angle))
        for device in point.get('BeamLimitingDevicePositionSequence', []):
            print('device %s %s' % (device.RTBeamLimitingDeviceType,
                                    ' '.join('%g' % float(v) for v in device.LeafJawPositions)))
)";

std::string walk(LumPlan &plan)
{
    std::ostringstream out;
    LumBeamSequence &beams = plan.getBeamSequence();
    for (std::size_t b = 0; b < beams.getNumberOfItems(); ++b) {
        int number = 0;
        beams.getItem(b).getBeamNumber(number, 0);
        out << "beam " << number << '\n';
        const LumControlPointSequence &points = beams.getItem(b).getControlPointSequence();
        for (std::size_t p = 0; p < points.getNumberOfItems(); ++p) {
            const LumControlPointSequence::Item &point = points.getItem(p);
            int index = 0;
            double angle = 0;
            point.getControlPointIndex(index, 0);
            out << "point " << index;
            if (point.getGantryAngle(angle, 0).good())
                out << " gantry " << angle;
            out << '\n';
            const LumBeamLimitingDevicePositionSequence &devices = point.getBeamLimitingDevicePositionSequence();
            for (std::size_t d = 0; d < devices.getNumberOfItems(); ++d) {
                UtString type;
                UtVector<double> positions;
                devices.getItem(d).getRTBeamLimitingDeviceType(type, 0);
                check(devices.getItem(d).getLeafJawPositions(positions));
                out << "device " << type;
                for (double v : positions)
                    out << ' ' << v;
                out << '\n';
            }
        }
    }
    return out.str();
}

TEST(PlanExample, TheSavedPlanPassesTheValidatorAndPydicomReadsWhatLumPlanReads)
{
    const std::string path = examplePlan();
    ASSERT_FALSE(path.empty());
    LumPlan plan;
    check(plan.loadFile(path.c_str()));
    const std::string ours = walk(plan);
    EXPECT_NE(ours.find("device MLCX"), std::string::npos) << ours;

    const char *const validator = "/usr/bin/dciodvfy";
    if (std::ifstream(validator).good()) {
        const std::string report = run(std::string(validator) + " " + path);
        EXPECT_NE(report.find("RTPlan"), std::string::npos) << report;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(line.rfind("Error", 0), 0u) << line;
    }
    if (testutil::havePydicom()) {
        std::string theirs;
        ASSERT_EQ(testutil::runPython("PATH = '" + path + "'\n" + WalkPython, &theirs), 0) << theirs;
        EXPECT_EQ(theirs, ours);
    }
}

TEST(PlanFile, APlanWithEveryAttributeReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumPlanIOD");
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->rows.size(), 195u);
    const std::string input = testutil::tmpPath("every_plan_attribute.dcm");
    const std::string output = testutil::tmpPath("every_plan_attribute_saved.dcm");
    objectfiles::writeEveryAttribute(*desc, input);
    LumPlan plan;
    objectfiles::readWriteSave(plan, input, output);
    EXPECT_TRUE(plan.isRTBrachyApplicationSetupsModulePresent(true));
    EXPECT_TRUE(plan.isFrameOfReferenceModulePresent(true));
    objectfiles::expectSameFiles(input, output, 1500u);

    // The example prints the file's beam and its application setup with its channel.
    const std::string printed = run(std::string(PLAN_EXAMPLE) + " " + input);
    for (const char *line : {"  beam 1: CODE_1, 1 control points, gantry 1.5\n",
                             "  application setup 1 (CODE_1): 1 channels\n",
                             "    channel 1: total time 1.5 s, 1 control points\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
}

} // namespace
