// A program that returns from main with its forms still alive, without Run
// or Finalize: it must end cleanly, the forms and Qt freed before the
// static objects Qt made while starting. The argument chooses whether the
// program starts Qt itself ("initialize") or leaves it to the first form.
#include <cstring>

#include "orbcalc/ui/Forms.h"
#include "orbcalc/ui/StdCtrls.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "initialize") == 0) orb::Application->Initialize(argc, argv);
    auto* form = orb::Application->CreateForm<orb::TForm>();
    auto* button = new orb::TButton(form);
    button->SetParent(form);
    button->SetCaption("OK");
    auto* edit = new orb::TEdit(form);
    edit->SetParent(form);
    edit->SetText("1+2");
    form->Show();
    orb::Application->ProcessMessages();
    return 0;
}
