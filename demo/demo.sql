-- The demo movement database: a small copy of what the shop's sales system keeps for two fiscal
-- printers over four days. scripts/demo.sh loads it into the database quorel_s of a private
-- server; to load it by hand: mariadb quorel_s < demo/demo.sql (it replaces the four tables).
--
-- Printers
--   idEcf 1  BE091210100011223344  reductions CRZ 101..104 on 11, 12, 13 and 14 January 2017
--   idEcf 2  DR0512BR000000054321  reductions CRZ 49, 50 on 12 and 13 January 2017
--
-- The day to try: serial BE091210100011223344, date 13/01/2017.
--   The reduction CRZ 103 (COO 1512) follows CRZ 102 (COO 1500): its coupons are COO 1501..1511.
--   Printer totals: gross 185555,66 - 185432,17 = 123,49; cancellations (codes C...) 25,43;
--   discounts (D...) 2,50; increases (A...) 1,20; net 123,49 - 25,43 - 2,50 = 95,56.
--
--   Coupons in the range (CCF, status, items as qtde x valUn [+ increase] [- discount]):
--     COO 1501 CCF 800 E  1 x 10,00;  2 x 4,50
--     COO 1502 CCF 801 E  5 x 0,535 = 2,675 (rounded 2,68, truncated 2,67);  1 x 7,90 cancelled item
--     COO 1503 CCF 802 E  1 x 25,00 - 2,50 discount;  3 x 3,10
--     COO 1504 CCF 803 C  cancelled coupon: 1 x 15,00;  2 x 1,25
--     COO 1505           no record: counter CCF 804 is missing
--     COO 1506 CCF 805 E  1 x 12,00 + 1,20 increase
--     COO 1507 CCF 806 E  0,5 x 18,80 = 9,40 (a weighed item)
--     COO 1508 CCF 807 E  1 x 3,99;  1 x 5,49
--     COO 1509           a document that is not a fiscal coupon (tpNota D2): left out
--     COO 1510 CCF 808 E  1 x 6,00
--     COO 1511 CCF 809 E  2 x 2,00
--   Left out as well: printer 2's coupon COO 1502 (another serial number), and the coupons of
--   12 and 14 January.
--
--   "Filtrar" with IAT Arredondamento:
--                 VB        Cancelamentos  Descontos  Acréscimos  Líquido
--     ECF         123,49    25,43          2,5        1,2         95,56
--     sales       123,46    25,4           2,5        1,2         95,56
--     colour      red       red            green      green       green
--     difference  0,03      0,03           0          0           0
--   "Filtrar" with IAT Truncamento (2,675 becomes 2,67):
--     sales       123,45    25,4           2,5        1,2         95,55
--     colour      red       red            green      green       red
--     difference  0,04      0,03           0          0           0,01
--   With "Cupons Faltando" ticked, two messages: "Os itens ou o Cupom CCF :804 Está faltando."
--   during the item walk and "CCF :804 Está faltando." after the figures are shown.
--
--   "Corrigir" after a rounding "Filtrar": only cancellations differ (by 0,03). The first item of
--   quantity 1 that counts as cancelled, rows of equal quantity taken by their key (idMovimentacao,
--   then idItem), is the cancelled item 13 of 7,90 (movement 1011, ahead of the 15,00 of the
--   cancelled coupon, item 16 of movement 1013): its unit price goes to 7,93; the closing check
--   then shows all five totals green, the differences 0 (gross 123,49, cancellations 25,43). A
--   second "Corrigir" says "Dados Ok". After a truncation "Filtrar", "Corrigir" also raises the
--   unit price of the first quantity-1 sold item, item 10 of 10,00 (movement 1010), by 0,01 (net
--   sale); the closing check (truncation) is then all green too. A unit price moves the item's
--   amount by exactly the difference: a row of quantity 2 would take half of it in its price.
--   With the increases totalizer of CRZ 103 set to 2,20 (only the increases then differ, by 1,00),
--   one "Corrigir" raises item 18's increase from 1,20 to 2,20 and takes the 1,00 it adds to the
--   net sale back out of item 10's unit price (10,00 -> 9,00; 9,01 truncated, where the net sale
--   also differed by 0,01): every total agrees. With no item's increase kept (valAcrecimo 0
--   everywhere), no row can take the increases: "Corrigir" says so ("Acréscimos: 1,20 (nenhum
--   item vendido com acréscimo maior que zero ...)") and every other total agrees.
--
-- The other days all agree in both modes: 11/01/2017 (the printer's first reduction, so its
-- range starts at COO 0) one coupon of 92,18; 12/01/2017 three coupons, 39,99; 14/01/2017 one
-- coupon of 20,00. Printer 2: 12/01/2017 one coupon of 80,00, 13/01/2017 two coupons, 62,50.

DROP TABLE IF EXISTS itens;
DROP TABLE IF EXISTS movimentacao;
DROP TABLE IF EXISTS totalizadores;
DROP TABLE IF EXISTS reducoes;

CREATE TABLE reducoes (
  idReducao INT NOT NULL PRIMARY KEY,
  idEcf INT NOT NULL,
  numFabricacao VARCHAR(20) NOT NULL,
  dtMovimento DATE NOT NULL,
  CRZ INT NOT NULL,
  COO INT NOT NULL,
  gtInicial DECIMAL(18,2) NOT NULL,
  gt DECIMAL(18,2) NOT NULL,
  KEY reducoes_ecf_data (numFabricacao, dtMovimento),
  KEY reducoes_ecf_crz (idEcf, CRZ)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE totalizadores (
  idTotalizador INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  idReducao INT NOT NULL,
  codTotalizador VARCHAR(10) NOT NULL,
  valor DECIMAL(18,2) NOT NULL,
  KEY totalizadores_reducao (idReducao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE movimentacao (
  idMovimentacao INT NOT NULL PRIMARY KEY,
  tpNota CHAR(2) NOT NULL,
  numFabricacao VARCHAR(20) NOT NULL,
  numNF INT NOT NULL,
  CCF INT NULL,
  stMov CHAR(1) NOT NULL,
  dtMovimento DATE NOT NULL,
  KEY movimentacao_ecf_coo (numFabricacao, numNF)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE itens (
  idItem INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  idMovimentacao INT NOT NULL,
  idProduto INT NOT NULL,
  qtde DECIMAL(15,3) NOT NULL,
  valUn DECIMAL(15,3) NOT NULL,
  valAcrecimo DECIMAL(15,2) NOT NULL DEFAULT 0,
  valDesconto DECIMAL(15,2) NOT NULL DEFAULT 0,
  subTotal DECIMAL(15,2) NOT NULL,
  cancelado CHAR(1) NOT NULL DEFAULT 'N',
  KEY itens_movimentacao (idMovimentacao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gtInicial, gt) VALUES
  (1, 1, 'BE091210100011223344', '2017-01-11', 101, 1480, 185300.00, 185392.18),
  (2, 1, 'BE091210100011223344', '2017-01-12', 102, 1500, 185392.18, 185432.17),
  (3, 1, 'BE091210100011223344', '2017-01-13', 103, 1512, 185432.17, 185555.66),
  (4, 1, 'BE091210100011223344', '2017-01-14', 104, 1520, 185555.66, 185575.66),
  (5, 2, 'DR0512BR000000054321', '2017-01-12', 49, 1510, 40210.00, 40290.00),
  (6, 2, 'DR0512BR000000054321', '2017-01-13', 50, 1520, 40290.00, 40352.50);

-- Only the first letter of a code counts: C cancellations, D discounts, A increases.
INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES
  (2, 'T01', 39.99),
  (3, 'T01', 62.36),
  (3, 'T02', 18.00),
  (3, 'F1', 15.20),
  (3, 'Can-T', 25.43),
  (3, 'Can-S', 0.00),
  (3, 'DT', 2.50),
  (3, 'AT', 1.20),
  (3, 'OPNF', 0.00),
  (4, 'T01', 20.00),
  (5, 'T01', 80.00),
  (6, 'T01', 62.50);

INSERT INTO movimentacao (idMovimentacao, tpNota, numFabricacao, numNF, CCF, stMov, dtMovimento) VALUES
  (1001, 'CF', 'BE091210100011223344', 1470, 780, 'E', '2017-01-11'),
  (1002, 'CF', 'BE091210100011223344', 1481, 790, 'E', '2017-01-12'),
  (1003, 'CF', 'BE091210100011223344', 1482, 791, 'E', '2017-01-12'),
  (1004, 'CF', 'BE091210100011223344', 1483, 792, 'E', '2017-01-12'),
  (1010, 'CF', 'BE091210100011223344', 1501, 800, 'E', '2017-01-13'),
  (1011, 'CF', 'BE091210100011223344', 1502, 801, 'E', '2017-01-13'),
  (1012, 'CF', 'BE091210100011223344', 1503, 802, 'E', '2017-01-13'),
  (1013, 'CF', 'BE091210100011223344', 1504, 803, 'C', '2017-01-13'),
  (1014, 'CF', 'BE091210100011223344', 1506, 805, 'E', '2017-01-13'),
  (1015, 'CF', 'BE091210100011223344', 1507, 806, 'E', '2017-01-13'),
  (1016, 'CF', 'BE091210100011223344', 1508, 807, 'E', '2017-01-13'),
  (1017, 'D2', 'BE091210100011223344', 1509, NULL, 'E', '2017-01-13'),
  (1018, 'CF', 'BE091210100011223344', 1510, 808, 'E', '2017-01-13'),
  (1019, 'CF', 'BE091210100011223344', 1511, 809, 'E', '2017-01-13'),
  (1020, 'CF', 'BE091210100011223344', 1513, 810, 'E', '2017-01-14'),
  (2001, 'CF', 'DR0512BR000000054321', 1502, 299, 'E', '2017-01-12'),
  (2002, 'CF', 'DR0512BR000000054321', 1512, 300, 'E', '2017-01-13'),
  (2003, 'CF', 'DR0512BR000000054321', 1513, 301, 'E', '2017-01-13');

INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto, subTotal, cancelado) VALUES
  (1, 1001, 501, 1.000, 92.180, 0.00, 0.00, 92.18, 'N'),
  (2, 1002, 502, 1.000, 20.000, 0.00, 0.00, 20.00, 'N'),
  (3, 1003, 503, 2.000, 7.500, 0.00, 0.00, 15.00, 'N'),
  (4, 1004, 504, 1.000, 4.990, 0.00, 0.00, 4.99, 'N'),
  (10, 1010, 510, 1.000, 10.000, 0.00, 0.00, 10.00, 'N'),
  (11, 1010, 511, 2.000, 4.500, 0.00, 0.00, 9.00, 'N'),
  (12, 1011, 512, 5.000, 0.535, 0.00, 0.00, 2.68, 'N'),
  (13, 1011, 513, 1.000, 7.900, 0.00, 0.00, 7.90, 'S'),
  (14, 1012, 514, 1.000, 25.000, 0.00, 2.50, 22.50, 'N'),
  (15, 1012, 515, 3.000, 3.100, 0.00, 0.00, 9.30, 'N'),
  (16, 1013, 516, 1.000, 15.000, 0.00, 0.00, 15.00, 'N'),
  (17, 1013, 517, 2.000, 1.250, 0.00, 0.00, 2.50, 'N'),
  (18, 1014, 518, 1.000, 12.000, 1.20, 0.00, 13.20, 'N'),
  (19, 1015, 519, 0.500, 18.800, 0.00, 0.00, 9.40, 'N'),
  (20, 1016, 520, 1.000, 3.990, 0.00, 0.00, 3.99, 'N'),
  (21, 1016, 521, 1.000, 5.490, 0.00, 0.00, 5.49, 'N'),
  (22, 1017, 522, 1.000, 100.000, 0.00, 0.00, 100.00, 'N'),
  (23, 1018, 523, 1.000, 6.000, 0.00, 0.00, 6.00, 'N'),
  (24, 1019, 524, 2.000, 2.000, 0.00, 0.00, 4.00, 'N'),
  (25, 1020, 525, 1.000, 20.000, 0.00, 0.00, 20.00, 'N'),
  (30, 2001, 530, 1.000, 80.000, 0.00, 0.00, 80.00, 'N'),
  (31, 2002, 531, 1.000, 50.000, 0.00, 0.00, 50.00, 'N'),
  (32, 2003, 532, 1.000, 12.500, 0.00, 0.00, 12.50, 'N');
