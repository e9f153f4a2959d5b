/*
 * Builds the data module that holds the script language's base grammar as text. The constructor
 * names the module and its string list, then copies the fixed table into that list line by line.
 * The table holds notes on the notation as comment lines, then one rule per line in the form Name=
 * body. Rules refer to one another with #Name: Unit leads through Block to declarations and
 * statements, and Expression is only the literal word 'Expression'.
 */
#include "orbcalc/parser/OrbParseDM.h"

namespace orb {

namespace {

// The stored content of BaseRuleList, line by line.
constexpr const char* kBaseRules[] = {
    "// Rule notation. Each rule line reads Name= body; comment lines start with //.",
    "// A body is a sequence of elements, read word by word with the scanner:",
    "//   'text'              a literal: the next source word, a symbol or a word,",
    "//                       equal to the text ignoring case",
    "//   #Name               a sub-construction: applies the rule Name here",
    "//   (Name: Type)        a value: the next source word must be a word;",
    "//                       Name serves the error message, Type is not checked",
    "//   [#Name]             an optional part: Name is tried and skipped on mismatch",
    "//   {#Name while 's'}   a repetition: Name, again after every separator s;",
    "//                       'until KeyWord' or 'until 'w'' may follow the separator",
    "//                       to end the list before a block word or the word w",
    "//   < #A or #B >        a choice: the first alternative that matches is taken;",
    "//                       'except 's' select' may stand after the opening bracket",
    "//   lim                 a commitment point: from here on the construction is",
    "//                       certain and a mismatch is an error, not a quiet failure",
    "// Keywords are not reserved: wherever a name is expected any word will do.",
    "Unit= 'Unit' (UnitName: wtWord) ';' #Block '.'",
    "Block= [#DeclarationPart] #StatementPart",
    "DeclarationPart= 'Var' lim {#VariableDeclaration while ';' until KeyWord}",
    "VariableDeclaration= {#VariableName while ','} ':' (VariableType: wtWord)",
    "VariableName= (VariableName: wtWord)",
    "StatementPart= 'Begin' lim [#StatementEnum] 'End'",
    "StatementEnum= {#Statement while ';' until 'end'}",
    "Statement= < except ';' select #Assign or #StatementPart or #ConOperator or #ExecuteMethod >",
    "Assign= (AssignObject: wtWord) ':=' lim #Expression",
    "ExecuteMethod= (MethodName: wtWord) lim [#ParameterList]",
    "ParameterList= '(' lim {#Expression while ','} ')'",
    "//Expression= $CalcExpression",
    "Expression= 'Expression'",
    "ConOperator= 'if' lim #Expression 'then' #Statement [#ConOperatorElsePart]",
    "ConOperatorElsePart= 'else' lim #Statement",
    "",
};

}  // namespace

// The list is created with this module as its owner and is filled before the constructor returns.
TDMParse::TDMParse(TComponent* AOwner) : TComponent(AOwner), BaseRuleList(new TOrbCmStringList(this)) {
    Name = "DMParse";
    BaseRuleList->Name = "BaseRuleList";
    // Lines are added in table order, so the notation notes come first and the rules follow. The
    // trailing empty string becomes a last blank line.
    for (const char* line : kBaseRules) BaseRuleList->List().Add(line);
}

}  // namespace orb
