// Uses each installed library through its umbrella header.
#include <keldata/keldata.h>
#include <utcore/utcore.h>
#include <utlog/utlog.h>

#include <iostream>

int main()
{
    KelItem item;
    if (item.putAndInsertString(KelTagKey(0x0010, 0x0010), "Doe^Jane").bad())
        return 1;
    UtString name;
    if (item.findAndGetUtString(KelTagKey(0x0010, 0x0010), name).bad() || name != "Doe^Jane")
        return 1;
    UtLogger logger = UtLog::getLogger("korvid.consumer");
    std::cout << "consumer: " << KelTag(KelTagKey(0x0010, 0x0010)).getTagName() << " = " << name << '\n';
    return 0;
}
