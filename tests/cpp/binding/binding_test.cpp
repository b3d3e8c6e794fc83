// The binding layer inside an embedded interpreter: argument matching, the
// fault exception and the translation of C++ failures.
#include <Python.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "common/fault.hpp"
#include "python/binding/args.hpp"
#include "common/memory_shortage.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/ref.hpp"

namespace velmora::binding {
namespace {

// gtest runs SetUp before the tests and TearDown after them, so the tests share one interpreter.
// What a test changes in it, such as sys.stderr or a pending exception, is still there for the
// next test unless it is put back. Py_Initialize leaves this thread holding the GIL, so the tests
// call the C API directly.
class Interpreter : public ::testing::Environment {
public:
    void SetUp() override { Py_Initialize(); }
    void TearDown() override { Py_Finalize(); }
};

// The initializer registers the environment before main starts running tests. gtest takes
// ownership of the object, so nothing here deletes it; the variable exists only to make the call
// happen and is never read.
[[maybe_unused]] const auto* const interpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

// The pending exception's type and message; clears it.
std::pair<PyObject*, std::string> take_error() {
    // Takes over the reference and clears the error indicator in one step, so a following check in
    // the same test cannot see this exception again. With nothing raised, the null type makes the
    // caller's comparison fail without a crash.
    PyObject* raised = PyErr_GetRaisedException();
    if (raised == nullptr) {
        return {nullptr, ""};
    }
    // A borrowed pointer, returned after the exception is released: use it only to compare
    // identities with exception types that stay alive elsewhere.
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(raised));
    Ref text = Ref::steal(PyObject_Str(raised));
    // The characters belong to the str object, so they are copied into the std::string before that
    // object goes away.
    std::string message = text ? PyUnicode_AsUTF8(text.get()) : "";
    Py_DECREF(raised);
    return {type, message};
}

Ref make_str(const char* text) { return Ref::steal(PyUnicode_FromString(text)); }

TEST(FaultException, DerivesFromBaseExceptionOnlyAndIsMadeOnce) {
    PyObject* type = fault_exception_type();
    ASSERT_NE(type, nullptr);
    // The other tests recognize a fault by comparing type pointers, which works only if every call
    // returns the same object.
    EXPECT_EQ(type, fault_exception_type());
    EXPECT_EQ(PyObject_IsSubclass(type, PyExc_BaseException), 1);
    // An `except Exception` clause in calling code therefore does not swallow a fault.
    EXPECT_EQ(PyObject_IsSubclass(type, PyExc_Exception), 0);
    Ref module = Ref::steal(PyObject_GetAttrString(type, "__module__"));
    ASSERT_TRUE(module);
    EXPECT_STRNE(PyUnicode_AsUTF8(module.get()), "velmora");
    Ref doc = Ref::steal(PyObject_GetAttrString(type, "__doc__"));
    ASSERT_TRUE(doc);
    EXPECT_NE(std::string(PyUnicode_AsUTF8(doc.get())).find("BaseException"), std::string::npos);
}

TEST(Guarded, FaultIsReportedThenRaised) {
    testing::internal::CaptureStderr();
    // The return type is written out because fault does not return: with no return statement, the
    // lambda would otherwise be deduced to return void.
    PyObject* result = guarded([]() -> PyObject* { fault("node index outside the tree"); });
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, nullptr);
    auto [type, message] = take_error();
    EXPECT_EQ(type, fault_exception_type());
    EXPECT_NE(message.find("node index outside the tree"), std::string::npos);
    EXPECT_NE(report.find("node index outside the tree"), std::string::npos);
    // The report on stderr also has to name the source file that called fault; the exception's
    // message is not checked for that.
    EXPECT_NE(report.find("binding_test.cpp"), std::string::npos);
}

// Runs Python statements in a fresh namespace and returns the value of
// `result` they leave there.
Ref run_python(const char* statements) {
    Ref globals = Ref::steal(PyDict_New());
    PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
    // One dict serves as globals and locals, so the names the statements define are visible inside
    // the functions they define, and `result` can be looked up in it afterwards.
    Ref done = Ref::steal(PyRun_String(statements, Py_file_input, globals.get(), globals.get()));
    EXPECT_TRUE(done) << statements;
    // The lookup gives a borrowed reference and the dict is released on return, so the value needs
    // a reference of its own to survive. If the statements leave no `result`, the Ref is empty,
    // which the caller has to check.
    return Ref::borrow(PyDict_GetItemString(globals.get(), "result"));
}

TEST(Guarded, FaultKeepsTheExceptionsThatCameBeforeItAsItsContext) {
    // One pending when the fault was met, and one raised by sys.stderr while
    // the report is written (a signal handler's): neither may be lost.
    Ref saved = Ref::borrow(PySys_GetObject("stderr"));
    Ref interrupting = run_python(
        "class Interrupting:\n"
        "    def write(self, text):\n"
        "        raise KeyboardInterrupt('during the report')\n"
        "result = Interrupting()\n");
    ASSERT_TRUE(interrupting);
    PySys_SetObject("stderr", interrupting.get());
    guarded([]() -> PyObject* {
        PyErr_SetString(PyExc_KeyError, "before");
        fault("broken");
    });
    // Put back before the first assertion on the outcome: a failing ASSERT leaves the test at
    // once, and later tests would then write to a stream that raises.
    PySys_SetObject("stderr", saved.get());

    Ref raised = Ref::steal(PyErr_GetRaisedException());
    ASSERT_TRUE(raised);
    EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(raised.get())), fault_exception_type());
    // The contexts run from newest to oldest. KeyError was set first, KeyboardInterrupt came
    // during the report and the fault was raised last, so the walk meets the fault, then
    // KeyboardInterrupt, then KeyError.
    Ref interrupt = Ref::steal(PyException_GetContext(raised.get()));
    ASSERT_TRUE(interrupt);
    EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(interrupt.get())), PyExc_KeyboardInterrupt);
    Ref before = Ref::steal(PyException_GetContext(interrupt.get()));
    ASSERT_TRUE(before);
    EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(before.get())), PyExc_KeyError);
}

TEST(Guarded, FaultWithoutTextGetsAFixedText) {
    testing::internal::CaptureStderr();
    // An int is not a std::exception and has no what() to quote, so this reaches the handling for
    // unknown thrown values, which still has to supply a message.
    guarded([]() -> PyObject* { throw 7; });
    // The report is dropped, but the capture must be ended: gtest allows only one capture of
    // stderr at a time, and the next one would abort.
    testing::internal::GetCapturedStderr();
    auto [type, message] = take_error();
    EXPECT_EQ(type, fault_exception_type());
    EXPECT_FALSE(message.empty());
}

TEST(Guarded, OutOfMemoryBecomesMemoryError) {
    guarded([]() -> PyObject* { throw std::bad_alloc(); });
    EXPECT_EQ(take_error().first, PyExc_MemoryError);
    // The standard containers throw length_error when asked for more than their max_size, so a
    // size that cannot be held counts as a memory failure as well.
    guarded([]() -> PyObject* { throw std::length_error("vector"); });
    EXPECT_EQ(take_error().first, PyExc_MemoryError);
    // The engine's own shortage says which input needed how much.
    guarded([]() -> PyObject* { throw MemoryShortage("a text of 3.5 GB needs at least 4.4 GB"); });
    auto [type, message] = take_error();
    EXPECT_EQ(type, PyExc_MemoryError);
    EXPECT_EQ(message, "a text of 3.5 GB needs at least 4.4 GB");
}

TEST(Guarded, PythonErrorPassesThroughUnchanged) {
    guarded([]() -> PyObject* {
        PyErr_SetString(PyExc_KeyError, "k");
        // The exception is set before the throw because PythonErrorSet carries no details: it only
        // tells guarded that the error indicator already holds the error.
        throw PythonErrorSet{};
    });
    auto [type, message] = take_error();
    EXPECT_EQ(type, PyExc_KeyError);
    // The quotes come from Python: the str() of a KeyError with one argument is the repr of that
    // argument.
    EXPECT_EQ(message, "'k'");
}

TEST(Guarded, ResultPassesThrough) {
    // The reference made inside the callable passes to the caller unchanged, so the test releases
    // it at the end.
    PyObject* result = guarded([] { return PyLong_FromLong(5); });
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(PyLong_AsLong(result), 5);
    Py_DECREF(result);
}

const Signature one_param{"load_fidl_project()", {"dir"}};

struct CallCase {
    const char* what;
    std::vector<const char*> positional;
    std::vector<std::pair<const char*, const char*>> keywords;
    const char* message;  // null: the call matches
};

TEST(MatchFastcall, Table) {
    const CallCase cases[] = {
        {"positional", {"p"}, {}, nullptr},
        {"keyword", {}, {{"dir", "p"}}, nullptr},
        {"missing", {}, {}, "load_fidl_project() missing 1 required argument: 'dir'"},
        {"too many", {"a", "b"}, {}, "load_fidl_project() takes 1 positional argument but 2 were given"},
        {"unknown keyword",
         {"a"},
         {{"path", "b"}},
         "load_fidl_project() got an unexpected keyword argument 'path'"},
        {"repeated", {"a"}, {{"dir", "b"}}, "load_fidl_project() got multiple values for argument 'dir'"},
    };
    for (const CallCase& c : cases) {
        // Holds the references while args carries bare pointers to the same objects. Growth of
        // this vector moves the Refs but not the Python objects, so the pointers in args stay
        // valid.
        std::vector<Ref> owned;
        std::vector<PyObject*> args;
        for (const char* p : c.positional) {
            args.push_back(owned.emplace_back(make_str(p)).get());
        }
        // Stays null when a case has no keywords, which is how the vectorcall protocol passes a
        // call without them.
        Ref kwnames;
        if (!c.keywords.empty()) {
            kwnames = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(c.keywords.size())));
            Py_ssize_t k = 0;
            for (auto [name, value] : c.keywords) {
                // PyTuple_SET_ITEM takes over the reference, hence release(). The value goes to
                // args instead, behind the positional ones and in the order of the names.
                PyTuple_SET_ITEM(kwnames.get(), k++, make_str(name).release());
                args.push_back(owned.emplace_back(make_str(value)).get());
            }
        }
        PyObject* out[1];
        // The count covers the positional arguments only. In the "repeated" case args holds a and
        // b, the count is 1 and the names are ("dir"): a fills dir by position, then b claims it
        // again by name, which is refused.
        bool matched = match_fastcall(one_param, args.data(), static_cast<Py_ssize_t>(c.positional.size()),
                                      kwnames.get(), out);
        if (c.message == nullptr) {
            EXPECT_TRUE(matched) << c.what;
            // out is read only after a match; it starts uninitialized, and nothing is assumed
            // about it when the call is refused.
            EXPECT_EQ(PyUnicode_CompareWithASCIIString(out[0], "p"), 0) << c.what;
        } else {
            EXPECT_FALSE(matched) << c.what;
            auto [type, message] = take_error();
            EXPECT_EQ(type, PyExc_TypeError) << c.what;
            EXPECT_EQ(message, c.message) << c.what;
        }
    }
}

// The messages' wording follows the number of parameters and of arguments.
TEST(MatchFastcall, MessagesForOtherParameterCounts) {
    const Signature none{"f()", {}};
    const Signature two{"g()", {"a", "b"}};
    struct ArityCase {
        const Signature& signature;
        std::vector<const char*> positional;
        const char* message;
    };
    const ArityCase cases[] = {
        {none, {"x"}, "f() takes no arguments (1 given)"},
        {two, {}, "g() missing 2 required arguments: 'a', 'b'"},
        {two, {"x"}, "g() missing 1 required argument: 'b'"},
        {two, {"x", "y", "z"}, "g() takes 2 positional arguments but 3 were given"},
    };
    for (const ArityCase& c : cases) {
        std::vector<Ref> owned;
        std::vector<PyObject*> args;
        for (const char* p : c.positional) {
            args.push_back(owned.emplace_back(make_str(p)).get());
        }
        // Room for the larger signature. Each call gets a span cut to its own number of
        // parameters, which is empty for f().
        PyObject* out[2];
        EXPECT_FALSE(match_fastcall(c.signature, args.data(), static_cast<Py_ssize_t>(args.size()), nullptr,
                                    std::span<PyObject*>(out, c.signature.params.size())))
            << c.message;
        EXPECT_EQ(take_error().second, c.message);
    }
}

TEST(MatchTuple, KeywordsFromADict) {
    const Signature signature{"FidlFile.__new__()", {"file_path"}};
    Ref args = Ref::steal(PyTuple_New(0));
    Ref kwargs = Ref::steal(PyDict_New());
    // The dict takes its own reference to the value, so the temporary Ref may release its one at
    // the end of this statement.
    PyDict_SetItemString(kwargs.get(), "file_path", make_str("x").get());
    PyObject* out[1];
    EXPECT_TRUE(match_tuple(signature, args.get(), kwargs.get(), out));
    // Python passes a null dict to tp_new when a call has no keywords, so null has to count as no
    // keywords and lead to the ordinary message about the missing argument.
    EXPECT_FALSE(match_tuple(signature, args.get(), nullptr, out));
    EXPECT_EQ(take_error().second, "FidlFile.__new__() missing 1 required argument: 'file_path'");
}

TEST(TextArgument, RefusesOtherTypesAndPassesEncodeErrorsThrough) {
    Py_ssize_t size = 0;
    Ref number = Ref::steal(PyLong_FromLong(3));
    EXPECT_EQ(text_argument(number.get(), "file_string", &size), nullptr);
    EXPECT_EQ(take_error().second, "argument 'file_string': 'int' object cannot be converted to str");

    // The surrogatepass handler lets a lone surrogate into the str, which UTF-8 cannot encode. The
    // length is given explicitly because the data begins with a zero byte.
    Ref surrogate = Ref::steal(PyUnicode_DecodeUTF16("\x00\xd8", 2, "surrogatepass", nullptr));
    ASSERT_TRUE(surrogate);
    EXPECT_EQ(text_argument(surrogate.get(), "file_string", &size), nullptr);
    // The encoding error keeps its own type and is not turned into the TypeError used for
    // arguments that are not str.
    EXPECT_EQ(take_error().first, PyExc_UnicodeEncodeError);

    Ref text = make_str("package a");
    const char* utf8 = text_argument(text.get(), "file_string", &size);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(utf8, static_cast<std::size_t>(size)), "package a");
}

TEST(NameArgument, WrapsAPendingTypeError) {
    Ref number = Ref::steal(PyLong_FromLong(3));
    EXPECT_EQ(PyOS_FSPath(number.get()), nullptr);
    // Works on the TypeError that PyOS_FSPath has just left pending and puts the argument's name
    // in front of its message, so it must follow the failing call directly.
    name_argument_in_type_error("dir");
    EXPECT_EQ(take_error().second, "argument 'dir': expected str, bytes or os.PathLike object, not int");
}

TEST(NameArgument, ReleasesTheTypeErrorItReplaces) {
    Ref original = Ref::steal(PyObject_CallFunction(PyExc_TypeError, "s", "x"));
    ASSERT_TRUE(original);
    // PyErr_SetRaisedException takes over a reference, so it is given a new one and the test keeps
    // its own: the count goes from 1 to 2.
    PyErr_SetRaisedException(Py_NewRef(original.get()));
    name_argument_in_type_error("dir");
    EXPECT_EQ(take_error().second, "argument 'dir': x");
    // Back at 1, the replaced error has been let go. The check comes after take_error, which
    // releases the new exception and with it whatever that one might still hold.
    EXPECT_EQ(Py_REFCNT(original.get()), 1);
}

}  // namespace
}  // namespace velmora::binding
