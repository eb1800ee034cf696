// The demo's sales data and its universe.
#include "DemoUniverse.h"

#include <server/Setup.h>

#include <server/Home.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

namespace server {

namespace {

// FillSalesDatabase runs this as one script. The view flattens each sale with its customer and
// product, and SalesUniverseItems names its columns in every expression, so renaming a column here
// means changing it there too. The year is cut from the first four characters of sale_date
// ("1994-03-07" gives the integer 1994), so dates must be stored year first. The joins are inner:
// a sale whose customer or product id has no row would drop out of the view.
const char* kSalesSchema = R"sql(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT NOT NULL, country TEXT NOT NULL);
CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL, unit_price REAL NOT NULL);
CREATE TABLE sales (
    id INTEGER PRIMARY KEY,
    sale_date TEXT NOT NULL,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity INTEGER NOT NULL,
    amount REAL NOT NULL
);
CREATE VIEW sales_facts AS
    SELECT s.id AS sale_id, s.sale_date, CAST(substr(s.sale_date, 1, 4) AS INTEGER) AS year,
           c.name AS customer, c.city, c.country, p.name AS product, p.category,
           s.quantity, s.amount
    FROM sales s JOIN customers c ON c.id = s.customer_id JOIN products p ON p.id = s.product_id;
)sql";

struct City {
    const char* city;
    const char* country;
};
const City kCities[] = {{"Lyon", "France"},    {"Paris", "France"},  {"Hamburg", "Germany"},
                        {"Munich", "Germany"}, {"Leeds", "United Kingdom"}, {"Bristol", "United Kingdom"},
                        {"Turin", "Italy"},    {"Porto", "Portugal"}};
// A name's position plus one is its customer id, and the array's size is the upper bound when a
// sale draws its customer.
const char* kCustomerNames[] = {"Alder & Sons", "Beacon Supplies", "Cobble Street", "Dovetail Works",
                                "Elmfield Trading", "Fenwick Stores", "Granary Hall", "Harbour Lane",
                                "Inkwell Office", "Juniper Foods", "Kestrel Tools", "Lantern House"};
struct Product {
    const char* name;
    const char* category;
    double price;
};
// A product's index plus one is its id. The price is stored as unit_price and also multiplied into
// each sale's amount.
const Product kProducts[] = {{"Desk lamp", "Lighting", 39.5}, {"Floor lamp", "Lighting", 89.0},
                             {"Oak desk", "Furniture", 420.0}, {"Office chair", "Furniture", 185.0},
                             {"Notebook", "Stationery", 4.2},  {"Fountain pen", "Stationery", 27.9},
                             {"Wall clock", "Decoration", 45.0}, {"Rug", "Decoration", 130.0}};

} // namespace

void FillSalesDatabase(const std::filesystem::path& file);

// The data is made in a file of its own and put in place whole: a set-up cut short
// leaves no half-made database under the universe's name.
void CreateSalesDatabase(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::path building = file;
    // The process id keeps two set-ups running at once from writing the same file. The name is
    // only extended, so the file stays in the target's directory and the rename never has to cross
    // file systems.
    building += ".building-" + std::to_string(::getpid());
    // A leftover under this name would already hold the tables, and CREATE TABLE would fail on
    // them. Removing a file that isn't there is no error.
    std::filesystem::remove(building);
    FillSalesDatabase(building);
    // Reached only when the filling has returned, its connection already out of scope; if it
    // throws, the file under the final name is untouched.
    std::filesystem::rename(building, file);
}

void FillSalesDatabase(const std::filesystem::path& file) {
    Database db(file, Database::Mode::ReadWriteCreate);
    Transaction t(db);
    db.exec(kSalesSchema);
    // One engine serves every draw, so an added or dropped draw changes all the sales after it.
    std::mt19937 rng(19950101u);
    {
        Statement ins(db, "INSERT INTO customers (id, name, city, country) VALUES (?, ?, ?, ?)");
        std::int64_t id = 1;
        for (const char* name : kCustomerNames) {
            // Cities are dealt out in turn and start over after the eighth: customer 8 gets Porto,
            // customer 9 Lyon again, customer 12 Munich.
            const City& c = kCities[(id - 1) % std::size(kCities)];
            ins.bind(1, id++).bind(2, name).bind(3, c.city).bind(4, c.country).run();
            // SQLite takes no new bindings on a stepped statement until it is reset.
            ins.reset();
        }
    }
    {
        Statement ins(db, "INSERT INTO products (id, name, category, unit_price) VALUES (?, ?, ?, ?)");
        std::int64_t id = 1;
        for (const Product& p : kProducts) {
            ins.bind(1, id++).bind(2, p.name).bind(3, p.category).bind(4, p.price).run();
            ins.reset();
        }
    }
    // The id is left out, so SQLite numbers the sales itself in order of insertion.
    Statement ins(db, "INSERT INTO sales (sale_date, customer_id, product_id, quantity, amount) VALUES (?, ?, ?, ?, ?)");
    std::uniform_int_distribution<int> customer(1, static_cast<int>(std::size(kCustomerNames)));
    // Counted from 0 because it indexes kProducts, while the customer is drawn from 1 as an id.
    std::uniform_int_distribution<int> product(0, static_cast<int>(std::size(kProducts)) - 1);
    std::uniform_int_distribution<int> quantity(1, 12);
    std::uniform_int_distribution<int> month(1, 12);
    // Stopping at 28 makes every day valid in every month, February included.
    std::uniform_int_distribution<int> day(1, 28);
    for (int year = 1993; year <= 1995; ++year) {
        for (int n = 0; n < 200; ++n) {
            // Ten characters of "YYYY-MM-DD" and the terminating zero.
            char date[11];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month(rng), day(rng));
            int p = product(rng);
            int q = quantity(rng);
            ins.bind(1, date).bind(2, static_cast<std::int64_t>(customer(rng))).bind(3, static_cast<std::int64_t>(p + 1));
            // Index 2 with a quantity of 3 is stored as product 3, the oak desk, at 420.0 * 3 =
            // 1260.
            ins.bind(4, static_cast<std::int64_t>(q)).bind(5, kProducts[p].price * q).run();
            ins.reset();
        }
    }
    t.commit();
}

// Dimensions and details are bare columns of the view, while measures carry their own SUM. All
// objects share one source table, since a query over different tables is refused.
std::vector<UniverseItemSpec> SalesUniverseItems() {
    auto cls = [](const char* name, const char* description) {
        UniverseItemSpec i;
        i.kind = "class";
        i.name = name;
        i.description = description;
        return i;
    };
    auto obj = [](const char* cls, const char* kind, const char* name, const char* expr, const char* type,
                  const char* description) {
        UniverseItemSpec i;
        i.className = cls;
        i.kind = kind;
        i.name = name;
        i.expression = expr;
        i.sourceTable = "sales_facts";
        i.dataType = type;
        i.description = description;
        return i;
    };
    return {
        cls("Customers", "Who bought"),
        obj("Customers", "dimension", "Customer", "sales_facts.customer", "text", "Customer name"),
        obj("Customers", "dimension", "City", "sales_facts.city", "text", "Customer's city"),
        obj("Customers", "dimension", "Country", "sales_facts.country", "text", "Customer's country"),
        cls("Products", "What was sold"),
        obj("Products", "dimension", "Product", "sales_facts.product", "text", "Product name"),
        obj("Products", "dimension", "Category", "sales_facts.category", "text", "Product category"),
        cls("Time", "When it was sold"),
        obj("Time", "dimension", "Year", "sales_facts.year", "number", "Year of the sale"),
        obj("Time", "detail", "Sale date", "sales_facts.sale_date", "date", "Day of the sale"),
        cls("Measures", "How much"),
        obj("Measures", "measure", "Quantity", "SUM(sales_facts.quantity)", "number", "Units sold"),
        obj("Measures", "measure", "Revenue", "SUM(sales_facts.amount)", "number", "Sales amount"),
    };
}

// The name is joined to the universe data directory, so separators and a leading dot are refused:
// "demo_sales.db" passes, "../x.db" and ".x.db" do not. Standard exceptions from the build come
// out as SetupError with their message kept.
void CreateSalesData(const std::string& dataFile) {
    if (dataFile.empty() || dataFile.find_first_of("/\\") != std::string::npos || dataFile[0] == '.')
        throw SetupError("a universe's data file is a plain file name: \"" + dataFile + "\"");
    try {
        CreateSalesDatabase(UniverseDataDir() / dataFile);
    } catch (const std::exception& e) {
        throw SetupError(e.what());
    }
}

std::int64_t DefineDemoUniverse(SystemStore& store, std::int64_t userId) {
    std::int64_t domain = store.addDomain("Demo");
    Statement existing(store.db(), "SELECT id FROM universes WHERE domain_id = ? AND name = 'Sales'");
    existing.bind(1, domain);
    // 0 stands for no such universe yet, and the id then comes from AddUniverse.
    std::int64_t id = existing.step() ? existing.integer(0) : 0;
    if (!id) {
        UniverseSpec spec;
        spec.domain = "Demo";
        spec.name = "Sales";
        spec.longName = "Sales demo";
        spec.description = "Sales of a furniture and office supplies trader, 1993 to 1995";
        spec.dataFile = "demo_sales.db";
        spec.items = SalesUniverseItems();
        id = AddUniverse(spec);
    }
    // Checked apart from the definition, so a universe already defined whose file has gone gets it
    // back, while a file that exists is left as it is. The name must match spec.dataFile above.
    if (!std::filesystem::exists(UniverseDataDir() / "demo_sales.db"))
        CreateSalesData("demo_sales.db");
    // Runs for a universe found as well as for a new one, so a further user gains access to the
    // same one.
    store.allowUniverse(id, userId);
    return id;
}

} // namespace server
