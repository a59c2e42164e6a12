// kv-einvoice-fixture OUT.kv: writes the e-invoice fixture project and prints its documents.
#include <iostream>

#include "tests/einvoice/einvoice_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kv-einvoice-fixture OUT.kv\n";
        return 2;
    }
    for (const auto& [name, id] : kv::test::CreateEInvoiceFixture(argv[1]).Documents)
        std::cout << name << " " << id << "\n";
    return 0;
}
