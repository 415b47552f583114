// The worked examples of the page's menu: problems from database textbooks,
// lossless and lossy, in the tool's input format. The tests decide each with
// the module and with the console tool.
const worked_examples = [
  {
    id: 'two-schemes',
    en: 'PQ and QR, with Q→R (lossless)',
    hu: 'PQ és QR, Q→R mellett (veszteségmentes)',
    text: 'P,Q\nQ,R\n\nQ->R\n',
  },
  {
    id: 'five-schemes',
    en: 'AD, AB, BE, CDE, AE, with five dependencies (lossless)',
    hu: 'AD, AB, BE, CDE, AE, öt függőséggel (veszteségmentes)',
    text: 'A,D\nA,B\nB,E\nC,D,E\nA,E\n\nA->C\nB->C\nC->D\nD,E->C\nC,E->A\n',
  },
  {
    id: 'emp-proj-lossy',
    en: 'Employees and projects, split at the location (lossy)',
    hu: 'Dolgozók és projektek, a helyszínnél szétvágva (nem veszteségmentes)',
    text: 'Ename,Plocation\nSsn,Pnumber,Hours,Pname,Plocation\n\n' +
        'Ssn->Ename\nPnumber->Pname,Plocation\nSsn,Pnumber->Hours\n',
  },
  {
    id: 'emp-proj-lossless',
    en: 'Employees and projects, a scheme per entity (lossless)',
    hu: 'Dolgozók és projektek, egyedenként egy séma (veszteségmentes)',
    text: 'Ssn,Ename\nPnumber,Pname,Plocation\nSsn,Pnumber,Hours\n\n' +
        'Ssn->Ename\nPnumber->Pname,Plocation\nSsn,Pnumber->Hours\n',
  },
  {
    id: 'teaching-lossy',
    en: 'Students, courses and teachers, joined at the course (lossy)',
    hu: 'Hallgatók, kurzusok és oktatók, a kurzusnál összekötve (nem veszteségmentes)',
    text: 'Student,Course\nCourse,Teacher\n\nTeacher->Course\n',
  },
  {
    id: 'teaching-lossless',
    en: 'Students, courses and teachers, joined at the teacher (lossless)',
    hu: 'Hallgatók, kurzusok és oktatók, az oktatónál összekötve (veszteségmentes)',
    text: 'Student,Teacher\nCourse,Teacher\n\nTeacher->Course\n',
  },
  {
    id: 'chain',
    en: 'A chain that needs two passes (lossless)',
    hu: 'Két menetet igénylő lánc (veszteségmentes)',
    text: 'A,B\nB,C\nC,D\nD,E\n\nD->E\nC->D\nB->C\n',
  },
  {
    id: 'no-dependency',
    en: 'No dependency at all (lossy)',
    hu: 'Egyetlen függőség sincs (nem veszteségmentes)',
    text: 'A,B\nB,C\n\n',
  },
];

if (typeof module === 'object') module.exports = worked_examples;
