-- The four tables of the shop's sales system that conferez reads, with the columns it names and
-- plausible types. Every column may be null, as in the shop's own database.
CREATE TABLE reducoes (
  idReducao INT NOT NULL AUTO_INCREMENT,
  idEcf INT NULL,
  numFabricacao VARCHAR(40) NULL,
  dtMovimento DATE NULL,
  CRZ INT NULL,
  COO INT NULL,
  gt DECIMAL(18,2) NULL,
  gtInicial DECIMAL(18,2) NULL,
  PRIMARY KEY (idReducao)
) ENGINE=InnoDB;

CREATE TABLE totalizadores (
  idTotalizador INT NOT NULL AUTO_INCREMENT,
  idReducao INT NULL,
  codTotalizador VARCHAR(10) NULL,
  valor DECIMAL(15,2) NULL,
  PRIMARY KEY (idTotalizador)
) ENGINE=InnoDB;

CREATE TABLE movimentacao (
  idMovimentacao INT NOT NULL AUTO_INCREMENT,
  CCF INT NULL,
  stMov CHAR(1) NULL,
  tpNota CHAR(2) NULL,
  numFabricacao VARCHAR(40) NULL,
  numNF INT NULL,
  PRIMARY KEY (idMovimentacao)
) ENGINE=InnoDB;

CREATE TABLE itens (
  idItem INT NOT NULL AUTO_INCREMENT,
  idMovimentacao INT NULL,
  idProduto INT NULL,
  qtde DECIMAL(15,3) NULL,
  valUn DECIMAL(15,4) NULL,
  valAcrecimo DECIMAL(15,4) NULL,
  valDesconto DECIMAL(15,4) NULL,
  subTotal DECIMAL(15,4) NULL,
  cancelado CHAR(1) NULL,
  PRIMARY KEY (idItem)
) ENGINE=InnoDB;
