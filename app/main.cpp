// The program's entry: wx constructs the one CConverterApp and runs it.
#include "app/converter_app.h"

wxIMPLEMENT_APP(CConverterApp);
