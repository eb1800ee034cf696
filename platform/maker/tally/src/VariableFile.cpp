// Loading a variable file into a server: pairs of lines, a name then its value; a
// value in parentheses is a list separated by ';' and makes a multi-valued variable.
#include <tally/MVVariableServer.h>

#include <plinth/MVFileManager.h>
#include <plinth/MVTextReader.h>

namespace {

void SetValues(MVStdVariable& v, const MVString& text) {
    if (text.GetLength() >= 2 && text[0] == '(' && text[text.GetLength() - 1] == ')') {
        v.SetMultiValued(TRUE);
        MVString inner = text.Mid(1, text.GetLength() - 2);
        int pos = 0;
        while (pos >= 0) {
            MVString piece = inner.Tokenize(";", pos);
            // A trailing ';' adds no empty value at the end.
            if (pos >= 0 || !piece.IsEmpty())
                v.AddValue(piece);
        }
    } else {
        v.SetMultiValued(FALSE);
        v.SetValue(text);
    }
}

} // namespace

MVSuccess MVVariableServer::LoadFile(MVFileDescriptor* descriptor) {
    MVFileManager* fm = MVFileManager::Instance();
    if (!descriptor || !fm->FileExists(descriptor))
        return MVSuccess::Failed();
    MVFile* file = fm->CreateFileRead(descriptor);
    if (!file)
        return MVSuccess::Failed();
    MVSuccess result = MVSuccess::Failed();
    if (file->Open()) {
        MVTextReader reader(file);
        if (reader.AllocateBuffers(1) && reader.SetStripLineEnds(TRUE) && reader.Rewind()) {
            result = MVSuccess::Ok();
            MVString name, value;
            // A last name without its value line is ignored.
            while (reader.ReadLine(name) && reader.ReadLine(value)) {
                if (name.IsEmpty())
                    continue;
                MVStdVariable v(1);
                v.SetName(name);
                SetValues(v, value);
                v.SetState(MVStdVariable::StateAnswered);
                if (!AddVariable(&v)) {
                    result = MVSuccess::Failed();
                    break;
                }
            }
        }
        file->Close();
    }
    fm->DestroyFile(file);
    return result;
}
