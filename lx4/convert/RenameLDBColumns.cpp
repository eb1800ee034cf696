// Renaming a converted query's local-database columns after the item numbers.
#include "lx4/convert/RenameLDBColumns.h"

#include "lx4/addin/Manager.h"

#include <courier/MVDataProviderClient.h>
#include <lathe/MVUniverse.h>

#include <string>

int RenameLDBColumns(MVDataProviderClient* client, MVUniverse* universe)
{
    if (!client || !universe)
        return 0;
    MVDPColumnList columns;
    client->GetDPColumns(columns);
    long index = 0;
    for (MVPosition p = columns.GetHeadPosition(); p; ++index) {
        const MVDPColumn& column = columns.GetNext(p);
        MVString name;
        column.GetLDBColumnName(name);
        const std::string text = name.str();
        const size_t point = text.rfind('.');
        if (point == std::string::npos)
            continue;
        int number = 0;
        if (LXManager::FindUniverseItem(universe, MVString(text.substr(point + 1)), number) != 0)
            continue;
        // A column the client cannot rename keeps its name; the others go on.
        client->SetLDBColumnName(index, MVString(text.substr(0, point) + "." + std::to_string(number)));
    }
    return 0;
}
